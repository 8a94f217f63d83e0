/*
 * Builds a page with one enlarged, centred title, translated once at construction; the
 * untranslated key stays readable through TitleKey.
 */
#include "shell/CPlaceholderPage.h"

#include "core/lang/CInitLanguage.h"

#include <QLabel>
#include <QVBoxLayout>

CPlaceholderPage::CPlaceholderPage(const QString& titleKey, QWidget* parent) : QWidget(parent), m_titleKey(titleKey)
{
    setObjectName(QStringLiteral("CPlaceholderPage"));
    m_title = new QLabel(CInitLanguage::Instance()->Translate(titleKey), this);
    m_title->setObjectName(QStringLiteral("m_lbPageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPointSize(font.pointSize() + 8);
    font.setBold(true);
    m_title->setFont(font);
    // Given this as parent, the layout installs itself, and the label follows the page's size.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
}
