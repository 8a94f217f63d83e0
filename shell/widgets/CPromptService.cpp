/*
 * Gathers the program's blocking dialogs, notices, menus, tips, links and sounds behind one
 * replaceable object. Callers go through Instance(), which returns the installed service or,
 * without one, a built-in default. Dialog calls wait for the user and return the answer, while
 * notices, tips and sounds return at once and their objects are released later. Sounds take two
 * paths: one reused effect for the loop, and a separate effect for each single playback.
 */
#include "shell/widgets/CPromptService.h"

#include "shell/widgets/CTipMessageWidget.h"

#include "core/log/CLogManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QSoundEffect>
#include <QUrl>

namespace {

CPromptService* g_installed = nullptr;

CPromptService& RealService()
{
    // Built on first use and kept until the program ends.
    static CPromptService real;
    return real;
}

} // namespace

CPromptService& CPromptService::Instance()
{
    return g_installed ? *g_installed : RealService();
}

void CPromptService::Install(CPromptService* service)
{
    // Ownership is not taken; the caller keeps the service alive while it is installed. Passing
    // null brings the default back.
    g_installed = service;
}

CPromptService* CPromptService::Installed()
{
    return g_installed;
}

CPromptService::CPromptService() = default;

CPromptService::~CPromptService()
{
    // Unregisters itself so that Instance() does not return a destroyed object; another service
    // installed meanwhile is left in place.
    if (g_installed == this)
        g_installed = nullptr;
    // The effect is also a child of the application object. If that went first, the guarded
    // pointer is null and the delete does nothing.
    delete m_sound.data();
}

QMessageBox::StandardButton CPromptService::Message(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // With NoButton the choice of default is left to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CPromptService::Notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // Owned by the parent's window, so it goes with it; read, it goes at once.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), because a change of modality does not take effect on a visible window.
    box->setWindowModality(Qt::NonModal);
    box->show();
    box->raise();
}

QString CPromptService::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    // This and the three file dialogs below block until closed and return an empty result on
    // cancel, which callers must check.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList CPromptService::OpenFileNames(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString CPromptService::SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString CPromptService::ExistingDirectory(QWidget* parent, const QString& caption,
                                          const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QAction* CPromptService::ExecMenu(QMenu& menu, const QPoint& globalPos)
{
    // Null when the menu is closed without a choice.
    return menu.exec(globalPos);
}

int CPromptService::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}

void CPromptService::ShowTip(QWidget* anchor, const QString& text)
{
    QWidget* owner = anchor ? anchor->window() : nullptr;
    auto* tip = new CTipMessageWidget(owner); // deletes itself on close; else the owner does
    tip->SetText(text);
    // Starts just below the desktop's lower right corner and rises from there.
    const QRect area = tip->AvailableArea();
    tip->move(area.right(), area.bottom());
    tip->show();
}

bool CPromptService::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void CPromptService::PlaySound(const QString& file, bool loop)
{
    // A sound file that is not there, or cannot be read, stays silent here: the multimedia
    // library would wait for its data to the end of the program (and not free it then).
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        ORVANE_LOG(LOG_WARNING, "sound file %s cannot be read: not played", qPrintable(file));
        // A loop request replaces the running loop even when its file cannot be played; a failed
        // single sound leaves the loop running.
        if (loop && m_sound)
            m_sound->stop();
        return;
    }
    if (loop) {
        // Created at the first loop and reused afterwards, so at most one loop plays at a time.
        if (!m_sound)
            m_sound = new QSoundEffect(QCoreApplication::instance());
        m_sound->stop();
        m_sound->setSource(QUrl::fromLocalFile(file));
        m_sound->setLoopCount(QSoundEffect::Infinite);
        m_sound->play();
        return;
    }
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    // Gone once it has played or could not play; never cut off by the next one.
    auto release = [effect] {
        const bool failed = effect->status() == QSoundEffect::Error;
        // Not playing is also the state before the start, so the property remembers that playback
        // was seen. The signal at the start sets it; the one at the end finds it set with playback
        // over, and releases the effect.
        const bool ended = effect->property("orvaneStarted").toBool() && !effect->isPlaying();
        if (effect->isPlaying())
            effect->setProperty("orvaneStarted", true);
        if (failed || ended)
            effect->deleteLater();
    };
    // Connected before the source is set, so that a status change during loading is not missed.
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, release);
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, release);
    effect->setSource(QUrl::fromLocalFile(file));
    effect->setLoopCount(1);
    // Effects that have finished leave null pointers behind; clearing them here keeps the list
    // from growing with each sound.
    m_onceSounds.removeAll(nullptr);
    m_onceSounds.append(effect);
    effect->play();
}

void CPromptService::StopSound()
{
    if (m_sound)
        m_sound->stop();
    for (const QPointer<QSoundEffect>& effect : std::as_const(m_onceSounds)) {
        if (effect) {
            effect->stop();
            // An effect that has not started yet would not be released by its own handler, so it
            // is done here. A repeated deleteLater on the others has no further effect.
            effect->deleteLater();
        }
    }
    m_onceSounds.clear();
}
