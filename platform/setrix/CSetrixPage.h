#pragma once

#include "platform/setrix/SetrixBlocks.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QFormLayout;

namespace setrix {

using Translator = std::function<QString(const char* key)>;

// The form of one block: an editor per field, filled from a block read from the device and
// written back into it. Knows nothing of devices or callbacks.
class CSetrixPage : public QWidget {
    Q_OBJECT
public:
    CSetrixPage(const Block& block, const Translator& tr, QWidget* parent);

    const Block& BlockInfo() const { return m_block; }
    // Where the channel's entry starts (0 for blocks that are not per channel).
    int EntryBase(int channel) const;
    // Fills the editors from `bytes` (the whole block) for `channel`. Flag rows get `videoCount`
    // or `alarmOutCount` boxes (at most 32).
    void Load(const QByteArray& bytes, int channel, int videoCount, int alarmOutCount);
    // Writes the editors into `bytes` for `channel`: false with a language key in *errorKey when
    // a value does not fit its field (the block is then left unchanged).
    bool Store(QByteArray& bytes, int channel, const char** errorKey) const;
    // Empties the editors (nothing read).
    void Clear();

private:
    struct Editor {
        const Field* field;
        QWidget* widget;
        std::vector<QCheckBox*> boxes;  // Flags
    };
    void ResizeFlags(Editor& editor, int count);

    Block m_block;
    Translator m_tr;
    QFormLayout* m_form = nullptr;
    std::vector<Editor> m_editors;
};

}  // namespace setrix
