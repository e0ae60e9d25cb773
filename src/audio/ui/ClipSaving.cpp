/*
 * Saves the Workbench's current clip as a PCM16 WAV through Prompter dialogs, and settles an
 * unsaved clip before it is replaced. saveCurrentClip proposes the recorder's path or a
 * timestamped name, then applies the name, dataset-sample and overwrite rules. It builds the
 * header from the clip's rate, channel count and byte count, writes header and PCM atomically, and
 * only then marks the clip saved. settleUnsavedClip hands over to saveCurrentClip when the user
 * picks Save.
 */
#include "audio/ui/ClipSaving.h"

#include "audio/AudioStation.h"
#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/ui/Prompter.h"
#include "workbench/Workbench.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

bool saveCurrentClip(Workbench &workbench, Prompter &prompter, QWidget *parent)
{
    AudioStation &station = workbench.audio();
    const QString title = QStringLiteral("WAV");
    QString directory = workbench.defaultWavDirectory();
    // A directory is asked for only when neither a default directory nor a recorder path can seed
    // the proposed name; cancelling that dialog aborts the save.
    if (directory.isEmpty() && station.recorder().path().isEmpty()) {
        directory = prompter.chooseDirectory(parent, QStringLiteral("Choose an explicit WAV destination directory"),
                                             QString());
        if (directory.isEmpty())
            return false;
    }
    const QString proposed = !station.recorder().path().isEmpty()
        ? station.recorder().path()
        : QDir(directory).filePath(QStringLiteral("manual_")
                                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))
                                   + QStringLiteral(".wav"));
    QString path = prompter.saveFile(parent, QStringLiteral("Save PCM16 WAV"), proposed,
                                     QStringLiteral("WAV audio (*.wav)"));
    if (path.isEmpty())
        return false;
    // The suffix check ignores case, so clip.WAV keeps its name while clip becomes clip.wav.
    if (!path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        path += QStringLiteral(".wav");
    const QFileInfo info(path);
    if (info.isRelative()) {
        prompter.warning(parent, title, QStringLiteral("Select an absolute file path."));
        return false;
    }
    // A sibling with the same base name and a .json suffix marks a managed dataset sample; for
    // example a.wav next to a.json is refused.
    if (QFileInfo::exists(info.dir().filePath(info.completeBaseName() + QStringLiteral(".json")))) {
        prompter.warning(parent, title,
                         QStringLiteral("Cannot overwrite a managed dataset sample. Save under a different name."));
        return false;
    }
    if (info.exists() && !prompter.confirm(parent, title, QStringLiteral("Overwrite existing WAV?\n") + path))
        return false;
    const PcmClip &clip = station.clip();
    const QByteArray header = buildPcm16WavHeader(clip.sampleRate, clip.channels, quint64(clip.pcm.size()));
    // An empty header means the builder rejected the clip's rate, channels or size, so nothing is
    // written.
    if (header.isEmpty()) {
        prompter.warning(parent, title, QStringLiteral("Invalid PCM clip."));
        return false;
    }
    QString error;
    if (!writeFileAtomically(path, header, clip.pcm, &error)) {
        prompter.warning(parent, QStringLiteral("WAV save"), error);
        return false;
    }
    // The clip is marked saved only after the atomic write succeeded.
    station.markClipSaved(path);
    workbench.log(QStringLiteral("WAV saved: ") + path);
    return true;
}

bool settleUnsavedClip(Workbench &workbench, Prompter &prompter, QWidget *parent)
{
    if (!workbench.audio().isClipUnsaved())
        return true;
    const auto answer = prompter.message(parent, QMessageBox::Warning, QStringLiteral("WAV"),
                                         QStringLiteral("The current recording has not been saved."),
                                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                         QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return saveCurrentClip(workbench, prompter, parent);
    // Cancel, or a dialog closed without a choice, returns false so the caller keeps the current
    // clip.
    return answer == QMessageBox::Discard;
}
