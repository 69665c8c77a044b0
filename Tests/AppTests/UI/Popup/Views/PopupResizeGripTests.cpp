/*
 * Checks the resize grip's hover feedback and help by sending synthetic mouse and help events to
 * the handles over a small card. The grip is rendered into a transparent image and one pixel's
 * alpha is read at rest, with the corner hovered and with the pointer on the right strip. Help
 * events at the same two places then show that the corner alone of the two answers.
 */
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Popup/Views/PopupResizeHandles.hpp"

namespace {

using app::PopupResizeHandles;

// The alpha of the grip's middle stroke where it crosses the middle of its 9 by 9 box.
int gripAlpha(PopupResizeHandles& grips) {
    QImage image(grips.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The window background is left out, so the alpha read below comes from the strokes and not
    // from a filled backdrop.
    grips.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(image.pixel(grips.width() - 5 - 5, grips.height() - 5 - 5));
}

void moveTo(QWidget& widget, QPoint at) {
    // No button is held, so this is a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

TEST(PopupResizeGrip, StrokesStrengthenWhileTheCornerIsHoveredAndOnlyTheCornerHasHelp) {
    testsupport::qtApplication();
    QWidget card;
    card.resize(200, 120);
    PopupResizeHandles grips(QColor(0, 0, 0), "Resize", {}, &card);
    const QPoint corner(grips.width() - 8, grips.height() - 8);
    const int resting = gripAlpha(grips);
    moveTo(grips, corner);
    const int hovered = gripAlpha(grips);
    // 0.35 and 0.75 of the tint, whatever the antialiasing does to the edge of the stroke.
    EXPECT_GT(resting, 0);
    // A ratio cancels the stroke's edge coverage: 0.75 / 0.35 is about 2.14, so 1.84 to 2.44
    // passes.
    EXPECT_NEAR(double(hovered) / resting, 0.75 / 0.35, 0.3) << resting << " then " << hovered;
    moveTo(grips, QPoint(grips.width() - 2, 40));  // the right strip
    EXPECT_EQ(gripAlpha(grips), resting);

    QHelpEvent onCorner(QEvent::ToolTip, corner, grips.mapToGlobal(corner));
    QCoreApplication::sendEvent(&grips, &onCorner);
    EXPECT_EQ(QToolTip::text(), "Drag to resize");
    const QPoint onStrip(grips.width() - 2, 40);
    // Qt events start out accepted, so false below means the handles explicitly ignored this one.
    QHelpEvent alongTheEdge(QEvent::ToolTip, onStrip, grips.mapToGlobal(onStrip));
    QCoreApplication::sendEvent(&grips, &alongTheEdge);
    EXPECT_FALSE(alongTheEdge.isAccepted());
}

}  // namespace
