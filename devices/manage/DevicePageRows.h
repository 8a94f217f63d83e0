#pragma once

#include <QString>
#include <Qt>

#include <cstring>

// What the device editor's table rows keep in their column-0 item, and how its fixed record
// texts become strings.
namespace devicepage {

inline constexpr int kIdRole = Qt::WhatsThisRole;         // a stored device: its id
inline constexpr int kFactoryRole = Qt::UserRole;         // a found device: its factory
inline constexpr int kFoundIndexRole = Qt::UserRole + 1;  // ... and its place in that factory's list

// A fixed text field as a string, never reading past the field.
template <size_t N>
QString FieldText(const char (&text)[N])
{
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, N)));
}

}  // namespace devicepage
