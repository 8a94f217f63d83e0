/*
 * Builds the links of a result row and turns each click into a signal carrying the row number
 * fixed at construction, so one receiver can serve many rows without asking which cell sent it.
 */
#include "playback/search/COpratingCell.h"

#include "playback/dialog/PlaybackText.h"

#include <QHBoxLayout>
#include <QToolButton>

COpratingCell::COpratingCell(int row, QWidget* parent, bool withDownload)
    : QWidget(parent), m_nRow(row)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    m_btnPlay = MakeLink("Playback.Play");
    m_btnPlay->setObjectName(QStringLiteral("m_btnPlay"));
    layout->addWidget(m_btnPlay);
    connect(m_btnPlay, &QToolButton::clicked, this, &COpratingCell::onPlay);
    // Without the download link m_btnDownload stays null, so a caller of DownloadButton() has to
    // check for that.
    if (withDownload) {
        m_btnDownload = MakeLink("Playback.Download");
        m_btnDownload->setObjectName(QStringLiteral("m_btnDownload"));
        layout->addWidget(m_btnDownload);
        connect(m_btnDownload, &QToolButton::clicked, this, &COpratingCell::onDowload);
    }
    // The stretch takes the spare width, keeping the links at the left.
    layout->addStretch(1);
}

QToolButton* COpratingCell::MakeLink(const char* key)
{
    auto* button = new QToolButton(this);
    QFont font = this->font();
    font.setBold(true);
    font.setUnderline(true);
    button->setFont(font);
    button->setCursor(Qt::OpenHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{border:0px;color:blue}"));
    button->setText(PbTr(key));
    return button;
}

void COpratingCell::onPlay() { emit play(m_nRow); }

void COpratingCell::onDowload() { emit download(m_nRow); }
