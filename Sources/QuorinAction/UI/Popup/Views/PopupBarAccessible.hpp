#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace app {

class PopupBarWidget;
class SubBarContentView;

/// The bar and the sub-bar as assistive technology sees them: each a tool bar whose children are
/// its drawn buttons (actions, completions, chevrons, search), each a push button named as the
/// bar names it, with its place on screen and a press action that clicks it as the pointer
/// would. The bars never take the keyboard, so none of them is focusable.
namespace PopupBarAccessible {

/// Installs the factory of the bars' interfaces; before the first bar is made.
void install();

/// A bar's buttons changed (a new showing, page or completion strip): the children made so far
/// are dropped and assistive technology is told.
void elementsChanged(PopupBarWidget& bar);
void elementsChanged(SubBarContentView& bar);

}  // namespace PopupBarAccessible

}  // namespace app
