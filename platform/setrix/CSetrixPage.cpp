/*
 * Builds one editor per field of a block and moves values between those editors and the block's
 * raw bytes. The constructor fixes the rows, while the check boxes of a flag row are made only in
 * Load, when the device's counts are known. Load and Store find a field by the same sum, channel
 * entry start plus field offset, so both must keep using EntryBase. Load skips a field that lies
 * outside the buffer, whereas Store refuses the whole block and hands back its result only when
 * every field has passed. Clear returns the editors to a neutral state between reads.
 */
#include "platform/setrix/CSetrixPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstring>

namespace setrix {

namespace {

// Equals the 32 bytes of the flag fields in the block table. Load and Store index one byte per box
// and rely on this cap to stay inside the field.
constexpr int kMaxFlags = 32;

// Copies with memcpy because a field offset need not be aligned for an int. The bytes are taken in
// the machine's own order, and a position outside the buffer reads as 0.
int32_t ReadInt(const QByteArray& bytes, int at)
{
    int32_t v = 0;
    if (at >= 0 && at + 4 <= bytes.size())
        std::memcpy(&v, bytes.constData() + at, sizeof v);
    return v;
}

// Does nothing when the four bytes do not fit, so the buffer never grows.
void WriteInt(QByteArray& bytes, int at, int32_t v)
{
    if (at >= 0 && at + 4 <= bytes.size())
        std::memcpy(bytes.data() + at, &v, sizeof v);
}

// The whole field must fit, not just its start: the name of channel 31 starts at 8 + 31 * 72 + 4 =
// 2244 and ends at 2276, inside the block's 2312 bytes.
bool InBlock(const QByteArray& bytes, int at, int size) { return at >= 0 && size > 0 && at + size <= bytes.size(); }

}  // namespace

CSetrixPage::CSetrixPage(const Block& block, const Translator& tr, QWidget* parent)
    : QWidget(parent), m_block(block), m_tr(tr)
{
    setObjectName(QString::fromLatin1(block.key));
    m_form = new QFormLayout(this);
    m_editors.reserve(m_block.fields.size());
    // Walks the page's own copy of the block, not the argument: each editor keeps a pointer into
    // this vector, so it must not be changed afterwards.
    for (const Field& field : m_block.fields) {
        Editor editor{&field, nullptr, {}};
        switch (field.type) {
        case FieldType::Text: {
            auto* edit = new QLineEdit(this);
            // Leaves room for the terminator, but counts UTF-16 units, not bytes. Twenty two-byte
            // letters pass the 31 allowed in a 32-byte field yet need 40 bytes, which is why Store
            // measures the UTF-8 text again.
            edit->setMaxLength(field.size - 1);
            editor.widget = edit;
            break;
        }
        case FieldType::Int: {
            auto* spin = new QSpinBox(this);
            spin->setRange(field.min, field.max);
            editor.widget = spin;
            break;
        }
        case FieldType::Flag:
        case FieldType::IntFlag:
            editor.widget = new QCheckBox(this);
            break;
        case FieldType::Choice: {
            auto* combo = new QComboBox(this);
            if (field.choices)
                for (const Choice& choice : *field.choices)
                    combo->addItem(m_tr(choice.key), choice.value);
            editor.widget = combo;
            break;
        }
        case FieldType::Flags: {
            // The row starts empty; ResizeFlags adds its boxes at the first Load.
            auto* row = new QWidget(this);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            editor.widget = row;
            break;
        }
        }
        // Every case above must have set a widget by now, so a new field type needs its own case.
        editor.widget->setObjectName(QString::fromLatin1(field.key));
        m_form->addRow(m_tr(field.key), editor.widget);
        m_editors.push_back(editor);
    }
}

int CSetrixPage::EntryBase(int channel) const
{
    // Recording entries start at 8 and take 1340 bytes, so channel 2 starts at 8 + 2 * 1340 =
    // 2688. A negative channel counts as channel 0.
    return m_block.perChannel ? m_block.entryOffset + std::max(channel, 0) * m_block.entrySize : 0;
}

void CSetrixPage::ResizeFlags(Editor& editor, int count)
{
    // A count of 0 still gives one box, and 40 gives 32.
    count = std::clamp(count, 1, kMaxFlags);
    auto* layout = static_cast<QHBoxLayout*>(editor.widget->layout());
    while (static_cast<int>(editor.boxes.size()) > count) {
        QCheckBox* box = editor.boxes.back();
        editor.boxes.pop_back();
        layout->removeWidget(box);
        // The box is deleted only once the event loop runs again, so it is hidden now to keep it
        // from showing meanwhile.
        box->hide();
        box->deleteLater();
    }
    while (static_cast<int>(editor.boxes.size()) < count) {
        auto* box = new QCheckBox(QString::number(editor.boxes.size() + 1), editor.widget);
        // The object name counts from 0 while the visible label counts from 1: the box labelled
        // "1" has a name ending in "0".
        box->setObjectName(QStringLiteral("%1 %2").arg(QString::fromLatin1(editor.field->key)).arg(editor.boxes.size()));
        layout->addWidget(box);
        editor.boxes.push_back(box);
    }
}

void CSetrixPage::Load(const QByteArray& bytes, int channel, int videoCount, int alarmOutCount)
{
    const int base = EntryBase(channel);
    for (Editor& editor : m_editors) {
        const Field& f = *editor.field;
        const int at = base + f.offset;
        // A field that does not fit keeps what its editor showed, which is why the widget clears
        // the page before reading.
        if (!InBlock(bytes, at, f.size))
            continue;
        switch (f.type) {
        case FieldType::Text:
            // The length search stops at the field's end, so text that fills all its bytes without
            // a terminator is not read past the field.
            static_cast<QLineEdit*>(editor.widget)
                ->setText(QString::fromUtf8(bytes.constData() + at,
                                            static_cast<qsizetype>(strnlen(bytes.constData() + at, static_cast<size_t>(f.size)))));
            break;
        case FieldType::Int:
            // A value outside the range is shown at the nearest limit and a later Store writes
            // that limit: an MTU of 0 appears as 576.
            static_cast<QSpinBox*>(editor.widget)->setValue(std::clamp(ReadInt(bytes, at), f.min, f.max));
            break;
        case FieldType::Choice: {
            // A code without a name is shown as its number and written back unchanged.
            auto* combo = static_cast<QComboBox*>(editor.widget);
            const int value = ReadInt(bytes, at);
            // With compressions 2 and 5 listed, a code of 7 is not found, gets a new row 2
            // labelled "7" and is selected there.
            int index = combo->findData(value);
            if (index < 0) {
                combo->addItem(QString::number(value), value);
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
            break;
        }
        case FieldType::Flag:
            // Any value but 0 counts as set; Store writes it back as 1.
            static_cast<QCheckBox*>(editor.widget)->setChecked(bytes[at] != 0);
            break;
        case FieldType::IntFlag:
            static_cast<QCheckBox*>(editor.widget)->setChecked(ReadInt(bytes, at) != 0);
            break;
        case FieldType::Flags:
            ResizeFlags(editor, f.count == FlagCount::AlarmOutputs ? alarmOutCount : videoCount);
            for (size_t n = 0; n < editor.boxes.size(); ++n)
                editor.boxes[n]->setChecked(bytes[at + static_cast<int>(n)] != 0);
            break;
        }
    }
}

bool CSetrixPage::Store(QByteArray& bytes, int channel, const char** errorKey) const
{
    const int base = EntryBase(channel);
    // All edits go to a copy, so a failure at a later field leaves the caller's bytes untouched.
    QByteArray out = bytes;
    for (const Editor& editor : m_editors) {
        const Field& f = *editor.field;
        const int at = base + f.offset;
        if (!InBlock(out, at, f.size)) {
            *errorKey = "Setrix.The block is too short";
            return false;
        }
        switch (f.type) {
        case FieldType::Text: {
            const QByteArray text = static_cast<QLineEdit*>(editor.widget)->text().toUtf8();
            // The terminator needs a byte too, so text of exactly the field's size is refused. An
            // embedded zero is refused because reading would stop there.
            if (text.size() >= f.size || text.contains('\0')) {
                *errorKey = "Setrix.A text is too long";
                return false;
            }
            // Zeroes the whole field first, which supplies the terminator and removes the tail of
            // a longer old text.
            std::memset(out.data() + at, 0, static_cast<size_t>(f.size));
            std::memcpy(out.data() + at, text.constData(), static_cast<size_t>(text.size()));
            break;
        }
        case FieldType::Int:
            WriteInt(out, at, static_cast<QSpinBox*>(editor.widget)->value());
            break;
        case FieldType::Choice: {
            const QVariant value = static_cast<QComboBox*>(editor.widget)->currentData();
            // With no row selected there is no code to write, and the field keeps its bytes.
            if (value.isValid())
                WriteInt(out, at, value.toInt());
            break;
        }
        case FieldType::Flag:
            out[at] = static_cast<QCheckBox*>(editor.widget)->isChecked() ? 1 : 0;
            break;
        case FieldType::IntFlag:
            WriteInt(out, at, static_cast<QCheckBox*>(editor.widget)->isChecked() ? 1 : 0);
            break;
        case FieldType::Flags:
            // Boxes beyond the device's count keep the device's values.
            for (size_t n = 0; n < editor.boxes.size(); ++n)
                out[at + static_cast<int>(n)] = editor.boxes[n]->isChecked() ? 1 : 0;
            break;
        }
    }
    bytes = out;
    return true;
}

void CSetrixPage::Clear()
{
    for (Editor& editor : m_editors) {
        // The casts find out which editor this is. A flag row is a plain widget that matches none
        // of them, so its boxes are handled by the loop at the end.
        if (auto* edit = qobject_cast<QLineEdit*>(editor.widget))
            edit->clear();
        else if (auto* spin = qobject_cast<QSpinBox*>(editor.widget))
            spin->setValue(spin->minimum());
        else if (auto* box = qobject_cast<QCheckBox*>(editor.widget))
            box->setChecked(false);
        else if (auto* combo = qobject_cast<QComboBox*>(editor.widget)) {
            // Codes without a name belong to what was read last, not to the next channel or device.
            const int own = editor.field->choices ? static_cast<int>(editor.field->choices->size()) : 0;
            // The named codes were added first, so removing from the end takes only the rows that
            // Load appended.
            while (combo->count() > own)
                combo->removeItem(combo->count() - 1);
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        }
        for (QCheckBox* box : editor.boxes)
            box->setChecked(false);
    }
}

}  // namespace setrix
