/*
 * Shows four colour values as rows of slider and number, and keeps them in step with the engine. A
 * slider change sends all four through CRealPlayHandle; reported values come back through the
 * parent's sig_setColor. The rows run brightness, hue, contrast, saturation, while both the
 * outgoing call and the signal put hue last, so each direction reorders them.
 */
#include "liveview/tools/CColorControlWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tools/CToolsWidget.h"
#include "shell/widgets/CMySlider.h"

#include <QGridLayout>
#include <QLabel>

namespace {
constexpr int kNeutral = 64;
// These indices match the keys in the constructor and the plain numbers in the header's slider
// accessors; a new order has to change all of them.
enum Row { kBrightness = 0, kHue = 1, kContrast = 2, kSaturation = 3 };
}  // namespace

CColorControlWidget::CColorControlWidget(CToolsWidget* parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setHorizontalSpacing(2);
    const char* keys[4] = {"Brightness:", "hue:", "contrast:", "saturation:"};
    for (int row = 0; row < 4; ++row) {
        m_labels[row] = new QLabel(CInitLanguage::Instance()->Translate(QString::fromLatin1(keys[row])), this);
        m_sliders[row] = new CMySlider(this);
        m_sliders[row]->SetRange(1, 128);
        // Set before the connections below, so the starting value is not sent to the engine.
        m_sliders[row]->setValue(kNeutral);
        m_values[row] = new QLabel(QString::number(kNeutral), this);
        m_layout->addWidget(m_labels[row], row, 0);
        m_layout->addWidget(m_sliders[row], row, 1);
        m_layout->addWidget(m_values[row], row, 2);
        connect(m_sliders[row], &CMySlider::valueChanged, m_values[row], qOverload<int>(&QLabel::setNum));
        connect(m_sliders[row], &CMySlider::valueChanged, this, &CColorControlWidget::slot_ColorChanged);
    }
    // Without a parent the page still sends changes but receives no reported values.
    if (parent)
        connect(parent, &CToolsWidget::sig_setColor, this, &CColorControlWidget::slot_SetColorPose);
}

CColorControlWidget::~CColorControlWidget() = default;

int CColorControlWidget::ValueText(int row) const { return row >= 0 && row < 4 ? m_values[row]->text().toInt() : -1; }

void CColorControlWidget::RefreshForWindow(int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;
    if (record->GetState() == WND_STATE_LIVE) {
        // The answer arrives through slot_SetColorPose; until then the sliders keep their previous
        // values.
        CRealPlayHandle::Instance()->QueryVideoColor(window);
        return;
    }
    for (int row = 0; row < 4; ++row) {
        m_sliders[row]->setValue(kNeutral);
        m_values[row]->setNum(kNeutral);
    }
}

void CColorControlWidget::slot_ColorChanged(int)
{
    CRealPlayHandle::Instance()->SetVideoColor(m_sliders[kBrightness]->Value(), m_sliders[kContrast]->Value(),
                                               m_sliders[kSaturation]->Value(), m_sliders[kHue]->Value());
}

void CColorControlWidget::slot_SetColorPose(int nlight, int nContrast, int nsaturation, int nHue)
{
    // Reorders the arguments into row order: (70, 60, 50, 40) fills the rows with 70, 40, 60, 50.
    const int values[4] = {nlight, nHue, nContrast, nsaturation};
    for (int row = 0; row < 4; ++row) {
        m_sliders[row]->setValue(values[row]);
        // Setting the label directly keeps it right even if setValue emits no valueChanged.
        m_values[row]->setNum(values[row]);
    }
}
