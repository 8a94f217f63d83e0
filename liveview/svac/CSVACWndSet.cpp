/*
 * Edits the SVAC display settings of one window, live or playback as chosen at construction. The
 * constructor loads the active window's stored settings into the form; OK looks up the active
 * window again, stores the form's values and tells the matching play handle to switch the picture.
 * Live settings are kept per device and channel in CDataManager, playback settings per window in
 * CTaskParamManager.
 */
#include "liveview/svac/CSVACWndSet.h"

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/task/CTaskParamManager.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "liveview/handles/CRealPlayHandle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cstring>

namespace {
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }
}  // namespace

CSVACWndSet::CSVACWndSet(bool playback, QWidget* parent) : CTitleDialog(parent), m_playback(playback)
{
    m_form.Build(this, "CSVACWndSet");
    m_form.m_cmbShowType->addItem(Tr("SVAC.Just Enhance"), 0);
    m_form.m_cmbShowType->addItem(Tr("SVAC.Pic in Pic show"), 2);
    // The choice is made once, at construction: while several playbacks run, the two-window entry
    // is left out.
    if (!(playback && CPlayBackHandle::Instance()->IsMultiPlay()))
        m_form.m_cmbShowType->addItem(Tr("SVAC.Two wnd show"), 3);
    // The pattern also matches empty text, so a password can be removed. It restricts typing, not
    // the setText calls below.
    m_form.m_edPassWord->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]*")), m_form.m_edPassWord));

    CRuntimeState* hub = CRuntimeState::Instance();
    if (playback) {
        SVAC_WND_INFO info;
        // A result of 0 means settings were found; otherwise the form keeps the values it was
        // built with.
        if (CTaskParamManager::Instance()->GetSvacInfo(hub->GetActivePlaybackWnd(), &info) == 0) {
            m_form.SelectShowType(info.showType);
            m_form.m_ckROI->setChecked(info.roiShown != 0);
            m_form.m_edPassWord->setText(QString::fromUtf8(info.decodePassword, qsizetype(strnlen(info.decodePassword, 256))));
        }
    } else if (CPlayWndInfo* record = hub->GetLiveWnd(hub->GetActiveLiveWnd())) {
        const PLAY_WND_STATE s = record->Get();
        SVAC_INFO info{};
        if (s.state == WND_STATE_LIVE && CDataManager::Instance()->GetSvacInfo(s.deviceId, s.channel, &info) == 0) {
            m_form.SelectShowType(info.showType);
            m_form.m_ckROI->setChecked(info.roiShown != 0);
            m_form.m_edPassWord->setText(QString::fromUtf8(info.decodePassword, qsizetype(strnlen(info.decodePassword, 256))));
        }
    }
    connect(m_form.m_btnOK, &QPushButton::clicked, this, &CSVACWndSet::on_m_btnOK_clicked);
    connect(m_form.m_btnCancel, &QPushButton::clicked, this, &CSVACWndSet::On_m_btnCancel_clicked);
}

CSVACWndSet::~CSVACWndSet() = default;

void CSVACWndSet::on_m_btnOK_clicked()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    const int showType = m_form.ShowType();
    if (!m_playback) {
        const int window = hub->GetActiveLiveWnd();
        CPlayWndInfo* record = hub->GetLiveWnd(window);
        const PLAY_WND_STATE s = record ? record->Get() : PLAY_WND_STATE{};
        // If the window does not play live video there is no channel to store for, and OK just
        // closes the dialog.
        if (record && s.state == WND_STATE_LIVE) {
            SVAC_INFO info{};
            // The stored record is loaded first so that fields the form does not edit, such as
            // svacStream, survive the write. Without one, the zeroed record needs its device and
            // channel filled in.
            if (CDataManager::Instance()->GetSvacInfo(s.deviceId, s.channel, &info) != 0) {
                info.deviceId = s.deviceId;
                info.channel = s.channel;
            }
            info.roiShown = m_form.m_ckROI->isChecked() ? 1 : 0;
            info.showType = showType;
            m_form.WritePassword(info.decodePassword);
            CDataManager::Instance()->SetSvacInfo(s.deviceId, s.channel, info);
            CRealPlayHandle::Instance()->SetSVACShowType(s.deviceId, s.channel, window, showType);
        }
    } else {
        const int window = hub->GetActivePlaybackWnd();
        if (CPlayWndInfo* record = hub->GetPlaybackWnd(window)) {
            SVAC_WND_INFO info;
            CTaskParamManager::Instance()->GetSvacInfo(window, &info);
            info.roiShown = m_form.m_ckROI->isChecked() ? 1 : 0;
            info.showType = showType;
            m_form.WritePassword(info.decodePassword);
            CTaskParamManager::Instance()->SetSvacInfo(window, info);
            const PLAY_WND_STATE s = record->Get();
            // An idle window just keeps the settings; there is no picture to switch.
            if (s.state != WND_STATE_IDLE) {
                int target = window;
                if (s.partner) {
                    // Paired windows are addressed through the first of the two. If window 5 is
                    // the second and its partner is 4, the settings are stored under 5 above and
                    // under 4 here, and the show type is applied to 4. If the window is itself the
                    // first, the same record is merely written again.
                    const int first = s.firstOfPair ? window : s.partner->GetIndex();
                    CTaskParamManager::Instance()->SetSvacInfo(first, info);
                    target = first;
                }
                CPlayBackHandle::Instance()->SetSVACShowType(target, showType);
            }
        }
    }
    hide();
    accept();
}

// Nothing is written before OK, so cancelling has nothing to undo.
void CSVACWndSet::On_m_btnCancel_clicked()
{
    hide();
    reject();
}
