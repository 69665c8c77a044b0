/*
 * Holds the constant table that links action keys to search words in several languages, and hands
 * it out as a read-only span. ActionSearchKeywords::keywords looks rows up in it by binary search
 * and also scans it for keys that end an action's id; words then splits a row at its bars. Keys
 * have to be lower case, because they are compared with lower-cased ids and slugs. A word repeated
 * within a row, such as "chevrons" under "anglebrackets", is harmless, as keywords drops repeats.
 */
#include <algorithm>

#include "Core/Actions/ActionSearch.hpp"

namespace core {

namespace {

// Keys are action ids, AI preset ids without their prefix, and last segments of the ids of
// text transforms and extension actions. Words in English, Simplified and Traditional Chinese,
// French and Japanese, parted by "|"; a list may repeat a word. Ordered by key (bytes), as the
// lookups and the suffix test's order need: constant data, nothing built when first asked.
constexpr ActionSearchKeywords::Row kRows[] = {
    {"anglebrackets",
     "angle brackets|brackets|wrap|chevrons|尖括号|括号|尖括號|括號|chevrons|entourer|"
     "山括弧|括弧|囲む"},
    {"applemessages",
     "apple messages|messages|message|imessage|text|send|信息|短信|发送|訊息|簡訊|傳送|"
     "messages|envoyer un message|texto|メッセージ|送信|iMessage"},
    {"applemusic",
     "apple music|music|song|play|search music|音乐|歌曲|播放|音樂|歌曲|播放|musique|"
     "chanson|écouter|ミュージック|音楽|曲"},
    {"applenotes",
     "apple notes|notes|note|memo|save|备忘录|苹果备忘录|笔记|備忘錄|蘋果備忘錄|筆記|"
     "notes apple|note|mémo|Appleメモ|メモ|ノート"},
    {"applereminders",
     "apple reminders|reminders|reminder|todo|task|提醒事项|提醒|待办|提醒事項|提醒|待辦|"
     "rappels|rappel|tâche|リマインダー|リマインド|ToDo"},
    {"base64",
     "base64|encode|decode|base 64|binary|编码|解码|base64编码|編碼|解碼|base64編碼|"
     "encoder|décoder|encodage base64|エンコード|デコード|Base64変換"},
    {"bearnotes",
     "bear notes|bear|notes|note|markdown|bear笔记|笔记|bear筆記|筆記|notes bear|"
     "note|Bearメモ|メモ|ノート"},
    {"bold",
     "bold|strong|emphasis|format|加粗|粗体|加粗|粗體|gras|mettre en gras|太字|ボールド|強調"},
    {"builtin.ai_tools",
     "ai tools|ai|assistant|chat|llm|model|prompt|人工智能|助手|工具|模型|人工智慧|工具|模型|"
     "outils ia|assistant|intelligence artificielle|AIツール|アシスタント|人工知能"},
    {"builtin.aitools",
     "ai tools|ai|assistant|chat|llm|model|prompt|人工智能|助手|工具|模型|人工智慧|工具|模型|"
     "outils ia|assistant|intelligence artificielle|AIツール|アシスタント|人工知能"},
    {"builtin.calculate",
     "calculate|calculator|math|compute|sum|arithmetic|equation|result|计算|"
     "计算器|算术|求和|計算|計算機|算術|calculer|calculatrice|calcul|somme|計算|電卓|けいさん|合計"},
    {"builtin.calendar",
     "calendar|event|add event|schedule|meeting|appointment|date|reminder|"
     "日历|事件|添加事件|日程|会议|日曆|事件|行程|會議|calendrier|événement|rendez-vous|agenda|"
     "カレンダー|予定|イベント|スケジュール"},
    {"builtin.completion",
     "completion|complete|autocomplete|suggest|word completion|补全|自动补全|联想|"
     "補全|自動補全|聯想|complétion|compléter|saisie semi-automatique|補完|自動補完|入力候補"},
    {"builtin.copy",
     "copy|clipboard|duplicate|复制|拷贝|剪贴板|複製|拷貝|剪貼板|copier|presse-papier|"
     "dupliquer|コピー|クリップボード|複製"},
    {"builtin.cut",
     "cut|clipboard|remove|剪切|剪贴板|剪下|剪貼板|couper|presse-papier|切り取り|カット|切る"},
    {"builtin.define",
     "define|definition|dictionary|meaning|word|lookup|explain word|定义|词典|"
     "字典|释义|意思|定義|詞典|釋義|définir|définition|dictionnaire|sens|定義|辞書|意味|じしょ"},
    {"builtin.openurl",
     "open url|open link|link|url|web|browser|website|打开链接|链接|网址|浏览器|打開連結|"
     "連結|網址|瀏覽器|ouvrir le lien|lien|navigateur|site web|リンクを開く|リンク|ブラウザ|"
     "ウェブサイト"},
    {"builtin.paste",
     "paste|clipboard|insert|粘贴|剪贴板|贴上|貼上|剪貼板|coller|presse-papier|insérer|"
     "ペースト|貼り付け|はりつけ"},
    {"builtin.reveal_in_finder",
     "reveal in finder|reveal|finder|file|folder|path|open folder|show file|"
     "在访达中显示|文件|文件夹|路径|在 Finder 中顯示|檔案|資料夾|路徑|afficher dans le finder|"
     "fichier|dossier|chemin|Finderで表示|ファイル|フォルダ|パス"},
    {"builtin.search",
     "search|google|query|web|find|lookup|browse|baidu|yahoo|搜索|查找|检索|谷歌|"
     "网页搜索|百度|搜尋|檢索|網頁搜尋|recherche|chercher|trouver|検索|探す|調べる|ぐぐる|グーグル|ヤフー"},
    {"bulletlines",
     "bullet lines|bullets|bullet list|list|points|项目符号|列表|項目符號|清單|puces|"
     "liste à puces|liste|箇条書き|リスト|ビュレット"},
    {"camelcase",
     "camel case|camelcase|camel|variable|identifier|驼峰|驼峰命名|駝峰|駝峰命名|"
     "casse chameau|camel case|キャメルケース|キャメル|変数名"},
    {"caniuse",
     "can i use|caniuse|browser support|compatibility|css|浏览器兼容|兼容性|瀏覽器相容|"
     "相容性|compatibilité|support navigateur|ブラウザ対応|互換性|対応状況"},
    {"capitalizewords",
     "capitalize words|capitalize|title|initial caps|单词首字母大写|首字母大写|單詞首字母大寫|"
     "首字母大寫|mettre en majuscule|majuscule initiale|単語の先頭を大文字|先頭大文字"},
    {"charactercount",
     "character count|characters|count|length|letters|字符数|字数|字符统计|字元數|字數|"
     "字元統計|nombre de caractères|caractères|compter|文字数|文字カウント|カウント"},
    {"codeblock",
     "code block|code|fence|snippet|monospace|代码块|代码|程式碼區塊|程式碼|bloc de code|"
     "code|コードブロック|コード|等幅"},
    {"constantcase",
     "constant case|constant|upper snake|screaming snake|常量命名|大写下划线|常數命名|"
     "大寫底線|casse constante|constante|コンスタントケース|定数"},
    {"copyasmarkdown",
     "copy as markdown|markdown|copy|md|format|复制为markdown|复制|格式|"
     "複製為markdown|複製|copier en markdown|copier|Markdownでコピー|マークダウン|コピー"},
    {"craftdocs",
     "craft docs|craft|document|docs|notes|craft文档|文档|craft文件|文件|"
     "documents craft|document|Craftドキュメント|ドキュメント|文書"},
    {"curlybrackets",
     "curly brackets|braces|brackets|wrap|花括号|大括号|花括號|大括號|accolades|"
     "entourer|波括弧|中括弧|囲む"},
    {"deduplicatelines",
     "deduplicate lines|deduplicate|duplicates|unique|remove duplicates|"
     "lines|去重|删除重复行|唯一|去重|刪除重複行|唯一|dédoublonner|supprimer les doublons|"
     "uniques|重複削除|重複行を削除|ユニーク"},
    {"deleteselection",
     "delete selection|delete|remove|erase|clear|删除所选|删除|清除|刪除所選|刪除|清除|"
     "supprimer la sélection|supprimer|effacer|選択範囲を削除|削除|消去"},
    {"devdocssearch",
     "devdocs search|devdocs|documentation|docs|api|reference|开发文档|文档|開發文件|"
     "文件|documentation|docs|référence|開発ドキュメント|ドキュメント|リファレンス"},
    {"dotcase",
     "dot case|dot|dots|period|点分命名|点号|點分命名|點號|casse point|point|ドットケース|ドット"},
    {"doublequotes",
     "double quotes|quotes|quotation marks|wrap|双引号|引号|雙引號|引號|guillemets|"
     "entre guillemets|ダブルクォート|引用符|囲む"},
    {"draftsnote",
     "drafts note|drafts|note|capture|memo|草稿|笔记|草稿|筆記|brouillons|note|"
     "capturer|下書き|メモ|ドラフト"},
    {"explain",
     "explain|explanation|clarify|what is|describe|understand|meaning|解释|说明|"
     "讲解|是什么|解釋|說明|講解|是什麼|expliquer|explication|clarifier|説明|解説|わかりやすく|意味"},
    {"extractemails",
     "extract emails|emails|email addresses|extract|mail|提取邮箱|邮箱|电子邮件|擷取電郵|"
     "電子郵件|extraire les e-mails|adresses e-mail|courriel|メールアドレスを抽出|メール|抽出"},
    {"extracthashtags",
     "extract hashtags|hashtags|tags|extract|social|提取话题标签|标签|擷取主題標籤|標籤|"
     "extraire les hashtags|mots-dièse|ハッシュタグを抽出|ハッシュタグ|タグ"},
    {"extractips",
     "extract ips|ip addresses|ips|extract|network|提取ip|ip地址|擷取ip|ip位址|"
     "extraire les adresses ip|adresses ip|IPアドレスを抽出|IPアドレス|抽出"},
    {"extractphones",
     "extract phones|phone numbers|phones|extract|telephone|提取电话|电话号码|擷取電話|"
     "電話號碼|extraire les téléphones|numéros de téléphone|電話番号を抽出|電話番号|抽出"},
    {"extracturls",
     "extract urls|urls|links|extract|find links|提取链接|链接|网址|擷取連結|連結|網址|"
     "extraire les liens|liens|url|URLを抽出|リンク抽出|リンク"},
    {"fantasticalevent",
     "fantastical event|fantastical|calendar|event|schedule|fantastical日程|"
     "日历|事件|fantastical行程|日曆|événement fantastical|calendrier|Fantastical予定|"
     "カレンダー|イベント"},
    {"fix_code",
     "fix code|code|bug|debug|error|repair|program|修复代码|代码|调试|错误|修復程式碼|程式碼|"
     "除錯|錯誤|corriger le code|code|bogue|déboguer|コード修正|バグ|デバッグ|エラー"},
    {"formal_tone",
     "formal tone|formal|professional|polite|business|tone|正式语气|正式|专业|礼貌|"
     "正式語氣|專業|禮貌|ton formel|formel|professionnel|poli|フォーマル|丁寧|敬語|ビジネス"},
    {"githubsearch",
     "github search|github|code|repository|repo|open source|github搜索|代码|仓库|"
     "github搜尋|程式碼|倉庫|recherche github|dépôt|code|GitHub検索|リポジトリ|コード"},
    {"googlemaps",
     "google maps|maps|map|address|directions|location|谷歌地图|地图|地址|谷歌地圖|地圖|"
     "地址|google maps|carte|adresse|itinéraire|Googleマップ|地図|住所|ルート"},
    {"googlescholar",
     "google scholar|scholar|papers|research|academic|citations|谷歌学术|论文|学术|"
     "谷歌學術|論文|學術|google scholar|articles|recherche académique|"
     "Google Scholar|論文|学術"},
    {"googletranslate",
     "google translate|translate|translation|google|language|谷歌翻译|翻译|谷歌翻譯|"
     "翻譯|traduction google|traduire|Google翻訳|翻訳|グーグル翻訳"},
    {"headerone",
     "header one|heading 1|h1|title|header|一级标题|标题|一級標題|標題|titre 1|titre|"
     "en-tête|見出し1|見出し|タイトル"},
    {"headerthree",
     "header three|heading 3|h3|header|section|三级标题|标题|三級標題|標題|titre 3|"
     "section|見出し3|見出し|セクション"},
    {"headertwo",
     "header two|heading 2|h2|subtitle|header|二级标题|标题|二級標題|標題|titre 2|"
     "sous-titre|見出し2|見出し|サブタイトル"},
    {"hyphenate",
     "hyphenate|hyphen|dash|join words|连字符|连接|連字號|連接|"
     "ajouter des traits d'union|trait d'union|ハイフン|ハイフンでつなぐ"},
    {"inlinecode",
     "inline code|code|backtick|monospace|行内代码|代码|行內程式碼|程式碼|code en ligne|"
     "code|インラインコード|コード|バッククォート"},
    {"italic",
     "italic|italics|emphasis|slanted|format|斜体|倾斜|斜體|傾斜|italique|"
     "mettre en italique|イタリック|斜体|強調"},
    {"joincommas",
     "join commas|join|commas|comma separated|csv|list|用逗号连接|逗号分隔|用逗號連接|"
     "逗號分隔|joindre avec des virgules|virgules|séparé par des virgules|"
     "カンマで結合|カンマ区切り|結合"},
    {"json",
     "json|format|pretty|minify|parse|json格式化|美化|压缩|json格式化|美化|壓縮|"
     "formater json|JSON整形|JSONフォーマット"},
    {"kebabcase",
     "kebab case|kebabcase|kebab|dash|hyphen|slug|短横线命名|连字符|短橫線命名|連字號|"
     "casse kebab|trait d'union|ケバブケース|ハイフン"},
    {"linecount",
     "line count|lines|count|rows|行数|行数统计|行數|行數統計|nombre de lignes|lignes|"
     "compter|行数|行カウント|ぎょうすう"},
    {"logseqcapture",
     "logseq capture|logseq|journal|note|capture|outline|logseq笔记|日志|"
     "logseq筆記|日誌|capture logseq|journal|note|Logseqに保存|ジャーナル|ノート"},
    {"lowercase",
     "lowercase|lower|small letters|no caps|小写|全部小写|转小写|小寫|全部小寫|轉小寫|"
     "minuscule|tout minuscule|lettres minuscules|小文字|全て小文字|ロワーケース"},
    {"mailcompose",
     "mail compose|email|mail|compose|send|new message|写邮件|邮件|发送邮件|寫郵件|郵件|"
     "寄送郵件|écrire un e-mail|courriel|envoyer|メール作成|メール|送信"},
    {"make_shorter",
     "make shorter|shorter|shorten|concise|brief|trim|condense|缩短|精简|简洁|縮短|"
     "精簡|簡潔|raccourcir|plus court|concis|condenser|短くする|簡潔に|短縮|要約"},
    {"markdownblockquote",
     "markdown blockquote|blockquote|quote|citation|markdown|markdown引用|引用块|"
     "markdown引用|引用區塊|citation markdown|bloc de citation|Markdown引用|引用|"
     "ブロッククォート"},
    {"markdownbold",
     "markdown bold|bold|strong|markdown|format|markdown加粗|粗体|markdown加粗|粗體|"
     "gras markdown|gras|Markdown太字|太字|ボールド"},
    {"markdownitalic",
     "markdown italic|italic|emphasis|markdown|markdown斜体|斜体|markdown斜體|斜體|"
     "italique markdown|italique|Markdown斜体|斜体|イタリック"},
    {"markdownlink",
     "markdown link|link|url|hyperlink|markdown|markdown链接|超链接|markdown連結|"
     "超連結|lien markdown|lien|hyperlien|Markdownリンク|リンク|ハイパーリンク"},
    {"markdownstrikethrough",
     "markdown strikethrough|strikethrough|strike|markdown|markdown删除线|删除线|"
     "markdown刪除線|刪除線|barré markdown|barré|Markdown取り消し線|取り消し線"},
    {"mdndocs",
     "mdn docs|mdn|javascript|css|html|web docs|reference|mdn文档|前端文档|mdn文件|"
     "前端文件|documentation mdn|référence web|MDNドキュメント|ウェブ|リファレンス"},
    {"normalizespaces",
     "normalize spaces|normalize|spaces|whitespace|collapse|clean|规范空格|合并空格|"
     "規範空格|合併空格|normaliser les espaces|espaces|nettoyer|空白を正規化|スペース整理|空白"},
    {"notes",
     "notes|note|memo|save|write down|备忘录|笔记|记事|備忘錄|筆記|記事|notes|note|mémo|"
     "メモ|ノート|書き留める"},
    {"npmsearch",
     "npm search|npm|package|node|javascript|library|npm搜索|包|npm搜尋|套件|"
     "recherche npm|paquet|bibliothèque|npm検索|パッケージ|ライブラリ"},
    {"numberlines",
     "number lines|numbering|line numbers|numbered list|lines|添加行号|行号|編號|"
     "加入行號|行號|numéroter les lignes|numérotation|numéros de ligne|行番号|番号付け|連番"},
    {"obsidiancapture",
     "obsidian capture|obsidian|vault|note|capture|knowledge|obsidian笔记|知识库|"
     "obsidian筆記|知識庫|capture obsidian|coffre|note|Obsidianに保存|ノート|保管庫"},
    {"paragraphcount",
     "paragraph count|paragraphs|count|段落数|段落统计|段落數|段落統計|"
     "nombre de paragraphes|paragraphes|compter|段落数|段落カウント"},
    {"pascalcase",
     "pascal case|pascalcase|pascal|upper camel|class name|帕斯卡命名|大驼峰|帕斯卡命名|"
     "大駝峰|casse pascal|パスカルケース|アッパーキャメル"},
    {"pasteenter",
     "paste enter|paste and enter|paste|enter|submit|send|粘贴并回车|粘贴|回车|"
     "貼上並按 Enter|貼上|coller et entrée|coller|envoyer|貼り付けてEnter|貼り付け|送信"},
    {"proofread",
     "proofread|grammar|spelling|typo|check|correct|editing|润色|语法|拼写|纠错|错别字|"
     "改错|修改|潤色|語法|拼寫|糾錯|錯別字|corriger|grammaire|orthographe|correction|"
     "relecture|校正|添削|スペルチェック|文法|誤字|修正"},
    {"pypisearch",
     "pypi search|pypi|pip|python|package|library|pypi搜索|python包|pypi搜尋|"
     "python套件|recherche pypi|paquet python|PyPI検索|パッケージ|ライブラリ"},
    {"quicktranslate",
     "quick translate|translate|translation|instant|language|快速翻译|翻译|快速翻譯|"
     "翻譯|traduction rapide|traduire|クイック翻訳|翻訳|すぐ翻訳"},
    {"quotelines",
     "quote lines|quote|blockquote|prefix|reply|引用行|引用|引用行|引用|"
     "citer les lignes|citation|引用|行を引用|引用符"},
    {"removeallspaces",
     "remove all spaces|remove spaces|spaces|whitespace|strip|删除所有空格|去空格|"
     "刪除所有空格|去空格|supprimer tous les espaces|espaces|スペースをすべて削除|空白削除"},
    {"removelinebreaks",
     "remove line breaks|line breaks|newlines|join lines|single line|删除换行|"
     "合并行|換行|刪除換行|合併行|supprimer les sauts de ligne|sauts de ligne|joindre|"
     "改行を削除|改行|一行にする"},
    {"renderhtml",
     "render html|html|render|preview|web page|渲染html|预览|网页|渲染html|預覽|網頁|"
     "afficher le html|rendu|aperçu|HTMLを表示|レンダリング|プレビュー"},
    {"rendermarkdown",
     "render markdown|markdown|render|preview|md|渲染markdown|预览|渲染markdown|"
     "預覽|afficher le markdown|rendu|aperçu|Markdownを表示|レンダリング|プレビュー"},
    {"reverselines",
     "reverse lines|reverse|lines|flip|invert order|反转行|倒序|行顺序反转|反轉行|倒序|"
     "inverser les lignes|inverser|lignes|行を逆順|逆順|反転"},
    {"reversetext",
     "reverse text|reverse|backwards|mirror|flip|反转文本|倒序|文字反转|反轉文字|倒序|"
     "inverser le texte|inverser|à l'envers|テキストを逆順|逆さま|反転"},
    {"reversewords",
     "reverse words|reverse|words|order|反转单词|单词倒序|反轉單詞|單詞倒序|"
     "inverser les mots|inverser|mots|単語を逆順|逆順|反転"},
    {"rewrite",
     "rewrite|rephrase|paraphrase|reword|improve|polish|style|改写|重写|换个说法|润色|"
     "改寫|重寫|換個說法|潤飾|réécrire|reformuler|paraphraser|améliorer|書き直す|言い換え|"
     "リライト|推敲"},
    {"rot13",
     "rot13|rot 13|caesar|cipher|encode|decode|obfuscate|凯撒密码|加密|解密|凱撒密碼|加密|"
     "解密|chiffre de césar|chiffrer|シーザー暗号|暗号|難読化"},
    {"roundbrackets",
     "round brackets|parentheses|brackets|wrap|圆括号|小括号|圓括號|小括號|parenthèses|"
     "entourer|丸括弧|括弧|囲む"},
    {"searchyoutube",
     "search youtube|youtube|video|videos|watch|youtube搜索|视频|youtube搜尋|影片|"
     "rechercher sur youtube|vidéo|YouTube検索|動画|ビデオ"},
    {"selectall",
     "select all|select|all|everything|highlight|全选|选择全部|全選|選擇全部|"
     "tout sélectionner|sélectionner|すべて選択|全選択|選択"},
    {"sentencecase",
     "sentence case|sentence|capitalize first|句首大写|句子格式|句首大寫|句子格式|"
     "casse de phrase|phrase|センテンスケース|文頭大文字"},
    {"shufflelines",
     "shuffle lines|shuffle|random|randomize|lines|打乱行|随机排序|打亂行|隨機排序|"
     "mélanger les lignes|mélanger|aléatoire|行をシャッフル|シャッフル|ランダム"},
    {"singlequotes",
     "single quotes|quotes|apostrophes|wrap|单引号|引号|單引號|引號|apostrophes|"
     "guillemets simples|シングルクォート|引用符|囲む"},
    {"slugify",
     "slugify|slug|url slug|permalink|url friendly|网址别名|短链接|網址別名|短連結|slug|"
     "lien permanent|スラッグ|URL用|パーマリンク"},
    {"snakecase",
     "snake case|snakecase|snake|underscore|variable|蛇形命名|下划线|蛇形命名|底線|"
     "casse serpent|tiret bas|スネークケース|アンダースコア"},
    {"sortalphabetical",
     "sort alphabetical|sort|alphabetical|order|a-z|lines|按字母排序|排序|字母顺序|"
     "按字母排序|排序|字母順序|trier par ordre alphabétique|trier|alphabétique|"
     "アルファベット順|並べ替え|ソート"},
    {"sortnumerical",
     "sort numerical|sort|numerical|numbers|order|ascending|按数字排序|排序|数字顺序|"
     "按數字排序|排序|數字順序|trier numériquement|trier|numérique|数値順|並べ替え|ソート"},
    {"speakselection",
     "speak selection|speak|read aloud|text to speech|tts|voice|朗读|语音|文字转语音|"
     "朗讀|語音|文字轉語音|lire à voix haute|synthèse vocale|parler|読み上げ|音声|テキスト読み上げ"},
    {"splitcommas",
     "split commas|split|commas|lines|comma separated|list|按逗号拆分|逗号分隔|按逗號拆分|"
     "逗號分隔|séparer aux virgules|virgules|diviser|カンマで分割|分割|カンマ区切り"},
    {"squarebrackets",
     "square brackets|brackets|wrap|box|方括号|中括号|方括號|中括號|crochets|entourer|"
     "角括弧|大括弧|囲む"},
    {"stackoverflow",
     "stack overflow|stackoverflow|programming|question|answer|code|error|"
     "编程问答|问题|程式問答|問題|questions de programmation|réponse|スタックオーバーフロー|質問|"
     "プログラミング"},
    {"strikethrough",
     "strikethrough|strike|cross out|delete line|删除线|划掉|刪除線|劃掉|barré|barrer|"
     "取り消し線|打ち消し線|ストライク"},
    {"summarize",
     "summarize|summary|tldr|shorten|digest|key points|overview|总结|摘要|概括|要点|"
     "總結|摘要|概括|要點|résumer|résumé|synthèse|points clés|要約|まとめ|概要|サマリー"},
    {"tasklines",
     "task lines|tasks|checklist|todo|checkbox|任务列表|待办|清单|任務清單|待辦|清單|"
     "liste de tâches|tâches|cases à cocher|タスクリスト|ToDo|チェックリスト"},
    {"thingsthree",
     "things 3|things|todo|task|project|things任务|待办|任务|things任務|待辦|任務|"
     "tâche things|à faire|Things タスク|ToDo|タスク"},
    {"titlecase",
     "title case|title|capitalize|headline|标题格式|首字母大写|標題格式|首字母大寫|"
     "casse de titre|titre|majuscules initiales|タイトルケース|見出し|先頭大文字"},
    {"todoisttask",
     "todoist task|todoist|todo|task|list|todoist任务|待办|任务|todoist任務|待辦|任務|"
     "tâche todoist|à faire|Todoistタスク|ToDo|タスク"},
    {"translate",
     "translate|translation|language|english|chinese|french|japanese|"
     "convert language|翻译|译文|中英|英文|翻譯|譯文|英文|traduire|traduction|langue|"
     "anglais|翻訳|英訳|和訳|ほんやく"},
    {"trimlines",
     "trim lines|trim|whitespace|spaces|strip|clean|去除空白|修剪行|去除空白|修剪行|"
     "supprimer les espaces|rogner|nettoyer|空白を削除|トリム|行頭行末"},
    {"underline",
     "underline|underlined|emphasis|format|下划线|底线|下劃線|底線|souligner|souligné|"
     "下線|アンダーライン|強調"},
    {"uppercase",
     "uppercase|upper|caps|all caps|capitalize|大写|全部大写|转大写|字母大写|大寫|全部大寫|轉大寫|"
     "字母大寫|majuscule|tout majuscule|lettres majuscules|大文字|全て大文字|アッパーケース"},
    {"url",
     "url|encode|decode|percent encoding|link|escape|url编码|url解码|网址编码|url編碼|"
     "url解碼|網址編碼|encoder l'url|décoder l'url|encodage url|URLエンコード|URLデコード|"
     "パーセントエンコード"},
    {"waybackmachine",
     "wayback machine|wayback|archive|internet archive|old version|cache|"
     "网页存档|时光机|網頁存檔|時光機|archive web|wayback machine|ウェイバックマシン|アーカイブ|魚拓"},
    {"wikipediasearch",
     "wikipedia search|wikipedia|wiki|encyclopedia|article|knowledge|维基百科|"
     "百科|維基百科|百科|wikipédia|encyclopédie|article|ウィキペディア|百科事典|記事"},
    {"wolframalpha",
     "wolfram alpha|wolfram|math|compute|answer|knowledge|计算知识|数学|計算知識|數學|"
     "wolfram alpha|calcul|mathématiques|ウルフラムアルファ|数学|計算"},
    {"wordcount",
     "word count|words|count|length|statistics|字数统计|词数|单词数|字數統計|詞數|單詞數|"
     "nombre de mots|mots|compter|単語数|ワードカウント|語数|カウント"},
};

// Checked while compiling, so a row put in the wrong place stops the build instead of making the
// binary search miss keys at run time. The order is by byte value, in which an underscore comes
// before the lower-case letters: "builtin.ai_tools" stands before "builtin.aitools". Equal
// neighbours pass this test, yet a lookup stops at the first of them, so the words of a second row
// with the same key would not be found; a new key must therefore be unique, and extra words belong
// in the existing row.
static_assert(std::ranges::is_sorted(kRows, {}, &ActionSearchKeywords::Row::key));

}  // namespace

// The span refers to the array itself and copies no rows. The array has static storage and its
// views point to string literals, so the span, its rows and the words split from them stay valid
// for the whole run of the program. The length comes from the array's type, so an added row is
// included without further changes.
std::span<const ActionSearchKeywords::Row> ActionSearchKeywords::dictionary() { return kRows; }

}  // namespace core
