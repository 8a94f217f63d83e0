/*
 * Applies one set of SVAC display choices to several channels of a device in a single step. The
 * constructor fills the form and adds a row of pressed buttons, whose position in m_channels is
 * the channel number. OK reads the form once and then writes a record to CDataManager for each
 * pressed button, while Cancel closes without storing.
 */
#include "liveview/svac/CSVACRealSet.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

namespace {
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }
}  // namespace

CSVACRealSet::CSVACRealSet(int deviceId, int channelCount, QWidget* parent)
    : CTitleDialog(parent), m_deviceId(deviceId)
{
    m_form.Build(this, "CSVACRealSet");
    // The number is the show type kept as the item's data and differs from the item's index: index
    // 0, selected below, is type 3.
    m_form.m_cmbShowType->addItem(Tr("SVAC.Two wnd show"), 3);
    m_form.m_cmbShowType->addItem(Tr("SVAC.Pic in Pic show"), 2);
    m_form.m_cmbShowType->addItem(Tr("SVAC.Just Enhance"), 0);
    m_form.m_cmbShowType->setCurrentIndex(0);

    m_groupBox = new QGroupBox(Tr("SVAC.Channel"));
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* channels = new QGridLayout(m_groupBox);
    for (int i = 0; i < channelCount; ++i) {
        auto* b = new QToolButton(m_groupBox);
        b->setText(QString::number(i + 1));
        b->setCheckable(true);
        b->setChecked(true);
        b->setFixedSize(24, 24);
        // Eight buttons fill a row: channel 9 is labelled 10 and sits in row 1, column 1, both
        // counted from 0.
        channels->addWidget(b, i / 8, i % 8);
        m_channels.append(b);
    }
    m_form.grid->addWidget(m_groupBox, 3, 0, 1, 2);
    connect(m_form.m_btnOK, &QPushButton::clicked, this, &CSVACRealSet::on_m_btnOK_clicked);
    connect(m_form.m_btnCancel, &QPushButton::clicked, this, [this] {
        hide();
        reject();
    });
    connect(m_form.m_cmbShowType, &QComboBox::currentIndexChanged, this, &CSVACRealSet::slot_cmbShowTypeChanged);
}

CSVACRealSet::~CSVACRealSet() = default;

void CSVACRealSet::slot_cmbShowTypeChanged(int) {}

void CSVACRealSet::on_m_btnOK_clicked()
{
    // One record serves the whole loop; the form's values stay the same and just svacStream and
    // channel are rewritten per channel.
    SVAC_INFO info{};
    info.deviceId = m_deviceId;
    info.roiShown = m_form.m_ckROI->isChecked() ? 1 : 0;
    info.showType = m_form.ShowType();
    m_form.WritePassword(info.decodePassword);
    CDataManager* store = CDataManager::Instance();
    for (int i = 0; i < m_channels.size(); ++i) {
        // A channel that is not pressed keeps the record it has.
        if (!m_channels[i]->isChecked())
            continue;
        // Whether the channel streams SVAC is the engine's to find out again; a stored flag
        // is kept until then.
        SVAC_INFO stored{};
        // This lookup must come before SetSvacInfo replaces the record. A stored flag of 1 stays
        // 1; a channel with no record gets 0.
        info.svacStream = store->GetSvacInfo(m_deviceId, i, &stored) == 0 ? stored.svacStream : 0;
        info.channel = i;
        store->SetSvacInfo(m_deviceId, i, info);
    }
    hide();
    accept();
}
