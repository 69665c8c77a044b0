// A scroll area as a screen reader walks it: the count of children first, then each child by
// index, with the widgets free to change in between.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Design/ScrollAreaAccessible.hpp"

namespace app::test {
namespace {

/// A shown scroll area whose content is taller than itself, so its vertical bar shows.
struct TallScrollArea {
    QCoreApplication& application = testsupport::qtApplication();
    QScrollArea area;

    TallScrollArea() {
        ScrollAreaAccessible::install();
        auto* content = new QLabel(QStringLiteral("content"));
        content->setFixedSize(160, 900);
        area.setWidget(content);
        area.resize(200, 120);
        area.show();
        QApplication::processEvents();
    }

    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(&area); }
};

// The page stack hid a page's scroll bar between a screen reader's count and its ask for the
// last child: the index then named nothing and the application crashed.
TEST(ScrollAreaAccessibleTest, AChildIndexLeftOverFromAHiddenScrollBarAnswersNull) {
    TallScrollArea tall;
    ASSERT_TRUE(tall.area.verticalScrollBar()->isVisible());
    QAccessibleInterface* accessible = tall.accessible();
    ASSERT_NE(accessible, nullptr);
    const int count = accessible->childCount();
    ASSERT_EQ(count, 2) << "the viewport and the vertical bar";

    tall.area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ASSERT_FALSE(tall.area.verticalScrollBar()->isVisible());

    EXPECT_EQ(accessible->child(count - 1), nullptr);
    EXPECT_EQ(accessible->child(count), nullptr);
    EXPECT_EQ(accessible->child(-1), nullptr);
    EXPECT_EQ(accessible->childCount(), 1);
    QAccessibleInterface* viewport = accessible->child(0);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->object(), tall.area.viewport());
}

// The children are Qt's own: the viewport, then the container of each visible bar, each found
// again by its index; a point on the bar names the bar's container.
TEST(ScrollAreaAccessibleTest, ListsTheViewportAndTheVisibleBarsAsQtDoes) {
    TallScrollArea tall;
    QAccessibleInterface* accessible = tall.accessible();
    ASSERT_NE(dynamic_cast<ScrollAreaAccessible*>(accessible), nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Client);
    ASSERT_EQ(accessible->childCount(), 2);
    QWidget* barContainer = tall.area.verticalScrollBar()->parentWidget();
    EXPECT_EQ(accessible->child(0)->object(), tall.area.viewport());
    EXPECT_EQ(accessible->child(1)->object(), barContainer);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(accessible->indexOfChild(accessible->child(i)), i);
    EXPECT_EQ(accessible->indexOfChild(nullptr), -1);

    const QPoint onBar = barContainer->mapToGlobal(barContainer->rect().center());
    QAccessibleInterface* hit = accessible->childAt(onBar.x(), onBar.y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object(), barContainer);
}

// A scroll area with an interface of its own keeps it: a text edit still offers its text.
TEST(ScrollAreaAccessibleTest, ATextEditKeepsItsOwnInterface) {
    testsupport::qtApplication();
    ScrollAreaAccessible::install();
    QPlainTextEdit edit(QStringLiteral("Ahoy"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(dynamic_cast<ScrollAreaAccessible*>(accessible), nullptr);
    ASSERT_NE(accessible->textInterface(), nullptr);
    EXPECT_EQ(accessible->textInterface()->text(0, 4), QStringLiteral("Ahoy"));
}

}  // namespace
}  // namespace app::test
