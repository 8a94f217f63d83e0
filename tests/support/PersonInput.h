#pragma once

// A person's input on a shown window: a click lands on whatever is really under the point, keys
// go to the widget that has the focus.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace personinput {

// Clicks the widget where it shows, on whatever is really under that point of its window.
inline void ClickOn(QWidget* target)
{
    QWidget* window = target->window();
    const QPoint point = target->mapTo(window, target->rect().center());
    QWidget* hit = window->childAt(point);
    ASSERT_TRUE(hit == target || target->isAncestorOf(hit)) << "something covers " << target->objectName().toStdString();
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(window, point));
}

// Types into the field with the focus after clicking it, over what it holds.
inline void TypeInto(QWidget* field, const QString& text)
{
    ClickOn(field);
    QWidget* focused = QApplication::focusWidget();
    // A combo box's edit field hands its focus to the box, which passes the keys on.
    ASSERT_TRUE(focused == field || focused == field->focusProxy());
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, text);
}

}  // namespace personinput
