/*
 * Puts one page per block into tabs and carries whole blocks between those pages and the host's
 * callbacks. Refresh must come first, since it learns the channel and output counts that ReadPage
 * needs to fill a page. ReadPage keeps the bytes it got together with their channel, and SavePage
 * edits a copy of exactly those bytes, so fields without an editor go back as they came. A busy
 * flag around each callback turns away any read or save that starts meanwhile.
 */
#include "platform/setrix/CSetrixWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace setrix {

namespace {

// Beyond the contract's 32 channels no block has an entry.
constexpr int kMaxChannels = 32;

}  // namespace

CSetrixWidget::CSetrixWidget(const Translator& tr, QWidget* parent) : QWidget(parent), m_tr(tr)
{
    setObjectName(QStringLiteral("SetrixPages"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(m_tr("Setrix.Channel:"), this));
    m_channel = new QSpinBox(this);
    m_channel->setObjectName(QStringLiteral("SetrixChannel"));
    // One channel only until Refresh has learned the real number.
    m_channel->setRange(1, 1);
    top->addWidget(m_channel);
    top->addStretch(1);
    layout->addLayout(top);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SetrixTabs"));
    for (const Block& block : Blocks()) {
        auto* page = new CSetrixPage(block, m_tr, m_tabs);
        m_tabs->addTab(page, m_tr(block.key));
        // Pages are stored in tab order, so the current tab index also selects the matching entry
        // in m_blocks and m_blockChannels.
        m_pages.push_back(page);
    }
    m_blocks.resize(m_pages.size());
    m_blockChannels.assign(m_pages.size(), -1);
    layout->addWidget(m_tabs, 1);

    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SetrixStatus"));
    bottom->addWidget(m_status, 1);
    m_refresh = new QPushButton(m_tr("Setrix.Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("SetrixRefresh"));
    m_save = new QPushButton(m_tr("Setrix.Save"), this);
    m_save->setObjectName(QStringLiteral("SetrixSave"));
    bottom->addWidget(m_refresh);
    bottom->addWidget(m_save);
    layout->addLayout(bottom);

    // Connected last on purpose: adding the first tab already emits currentChanged, and ReadPage
    // needs the buffers, the status label and the Save button to exist.
    connect(m_refresh, &QPushButton::clicked, this, &CSetrixWidget::ReadPage);
    connect(m_save, &QPushButton::clicked, this, &CSetrixWidget::SavePage);
    // Reading again at each tab change also keeps the recording and alarm pages in step. Both edit
    // block 25 from their own copies, and an old copy would undo what the other page saved.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CSetrixWidget::ReadPage);
    connect(m_channel, &QSpinBox::valueChanged, this, &CSetrixWidget::ReadPage);
}

void CSetrixWidget::SetCallbacks(Setrix_GetCallback get, Setrix_SetCallback set, void* user)
{
    m_get = get;
    m_set = set;
    m_user = user;
}

CSetrixPage* CSetrixWidget::CurrentPage() const { return qobject_cast<CSetrixPage*>(m_tabs->currentWidget()); }

// The chooser counts from 1, the block entries and callbacks from 0.
int CSetrixWidget::Channel() const { return m_channel->value() - 1; }

void CSetrixWidget::SetStatus(const char* key)
{
    // Keeps the untranslated key, so StatusKey gives the same answer in every language.
    m_statusKey = QString::fromLatin1(key);
    m_status->setText(m_tr(key));
}

void CSetrixWidget::SetBusy(bool busy)
{
    // Leaving the busy state enables Save as well, so a caller that wants it disabled after a
    // failed read must do that after the call.
    m_inCall = busy;
    m_tabs->setEnabled(!busy);
    m_channel->setEnabled(!busy);
    m_refresh->setEnabled(!busy);
    m_save->setEnabled(!busy);
}

int CSetrixWidget::CallGet(int command, int channel, QByteArray& buffer, int extra)
{
    // A missing callback or a call already running gives -1, which callers treat like any failed
    // read.
    if (!m_get || m_inCall)
        return -1;
    SetBusy(true);
    const int result = m_get(command, channel, static_cast<int>(buffer.size()), buffer.data(), m_user, extra);
    SetBusy(false);
    return result;
}

int CSetrixWidget::CallSet(int command, int channel, QByteArray& data, int extra)
{
    if (!m_set || m_inCall)
        return -1;
    SetBusy(true);
    const int result = m_set(command, channel, data.data(), m_user, extra, static_cast<int>(data.size()));
    SetBusy(false);
    return result;
}

bool CSetrixWidget::Refresh()
{
    if (m_inCall)
        return false;
    // Forgets every page, not just the open one, so nothing read before this refresh can be saved
    // after it.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        m_blocks[i].clear();
        m_blockChannels[i] = -1;
        m_pages[i]->Clear();
    }
    QByteArray summary(kSummarySize, '\0');
    const bool haveSummary = CallGet(kSummaryCommand, -1, summary, 0) == 0;
    int32_t counts[3] = {0, 0, 0};
    if (haveSummary)
        std::memcpy(counts, summary.constData(), sizeof counts);
    // The first number of the summary is the video channel count and the third the alarm output
    // count. Both are limited to 0 to 32, so 64 becomes 32 and -1 becomes 0.
    m_videoChannels = haveSummary ? std::clamp(counts[0], 0, kMaxChannels) : 0;
    m_alarmOutputs = haveSummary ? std::clamp(counts[2], 0, kMaxChannels) : 0;
    {
        // Without the blocker, changing the range or the value could start ReadPage here, ahead of
        // the single read below.
        const QSignalBlocker block(m_channel);
        m_channel->setRange(1, std::max(m_videoChannels, 1));
        m_channel->setValue(1);
    }
    if (!haveSummary) {
        SetStatus("Setrix.The device could not be read");
        m_save->setEnabled(false);
        return false;
    }
    // The result of this read shows only in the status line; Refresh reports the summary alone.
    ReadPage();
    return true;
}

void CSetrixWidget::ReadPage()
{
    CSetrixPage* page = CurrentPage();
    if (!page || m_inCall)
        return;
    const size_t index = static_cast<size_t>(m_tabs->currentIndex());
    const Block& block = page->BlockInfo();
    // Cleared before the call, so a failed read leaves an empty buffer, which SavePage takes as
    // nothing to edit.
    m_blocks[index].clear();
    page->Clear();
    if (!block.readable) {
        // Write-only: the Save button sets the device's clock to this computer's.
        m_save->setEnabled(true);
        SetStatus("Setrix.Save sets the device clock to this computer's time");
        return;
    }
    // Blocks for the whole device are requested with channel -1.
    const int channel = block.perChannel ? Channel() : -1;
    QByteArray bytes(block.size, '\0');
    if (CallGet(block.command, channel, bytes, 0) != 0) {
        m_save->setEnabled(false);
        SetStatus("Setrix.This page could not be read: it cannot be edited");
        return;
    }
    m_blocks[index] = bytes;
    m_blockChannels[index] = channel;
    page->Load(bytes, channel, m_videoChannels, m_alarmOutputs);
    m_save->setEnabled(true);
    SetStatus("Setrix.Read");
}

void CSetrixWidget::SavePage()
{
    CSetrixPage* page = CurrentPage();
    if (!page || m_inCall)
        return;
    const size_t index = static_cast<size_t>(m_tabs->currentIndex());
    const Block& block = page->BlockInfo();
    QByteArray bytes;
    int channel = -1;
    if (block.readable) {
        if (m_blocks[index].isEmpty()) {
            SetStatus("Setrix.This page could not be read: it cannot be edited");
            return;
        }
        bytes = m_blocks[index];
        // Uses the channel the bytes were read for, not the chooser, so the edits land in the
        // entry that was shown.
        channel = m_blockChannels[index];
        const char* error = nullptr;
        if (!page->Store(bytes, channel, &error)) {
            SetStatus(error);
            return;
        }
    } else {
        // Nothing was read to build on, so a zero-filled buffer of the block's size is sent, 16
        // bytes for the clock page.
        bytes = QByteArray(block.size, '\0');
    }
    if (CallSet(block.command, channel, bytes, 0) != 0) {
        SetStatus("Setrix.Saving failed: the device kept its settings");
        return;
    }
    // The next save builds on what the device has just accepted; after a failure the earlier bytes
    // stay.
    if (block.readable)
        m_blocks[index] = bytes;
    SetStatus("Setrix.Saved");
}

}  // namespace setrix
