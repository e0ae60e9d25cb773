// The guided test end to end on the virtual microphone: a small spoken dataset made by the Python fixtures,
// TRAIN with the real trainer on the real interpreter, prompted commands spoken by espeak-ng at real-time
// pace, errors saved to TRAIN and one of them undone, TRAIN again with the saved error, and clips that are
// clipped, cut by the capture edge or silent saving nothing.

#include "VirtualMic.h"

#include "JsonFile.h"
#include "PythonFixture.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "dataset/SessionRoles.h"
#include "live/TrialValidity.h"
#include "live/ui/LiveTestTab.h"
#include "models/ModelHolder.h"
#include "project/ui/ProjectTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

const QString kInvalid = "Invalid, too quiet, clipped, or active at capture edge: not saved. Retry or Skip.";

// Two commands, an unknown class and a background class, in five sessions (three TRAIN, VALIDATION, TEST);
// the first TRAIN session is espeak-ng's plain Italian voice, which the test speaks with.
const char kDatasetScript[] = R"(
import sonavex_fixtures as fx, sys, uuid
b = fx.DatasetBuilder(sys.argv[1], [("AVANTI", "command"), ("STOP", "command"), ("UNKNOWN", "unknown"),
                                     ("SILENCE", "background")])
sessions = (("train", "it"), ("train", "it+m3"), ("train", "it+f2"), ("validation", "it+m5"), ("test", "it+f4"))
for n, (role, voice) in enumerate(sessions):
    session = str(uuid.uuid4())
    b.set_role(session, role)
    for take, (rate, pitch) in enumerate(((150, 45), (175, 50), (200, 60))):
        start = 4000 + 4000 * take
        for word in ("avanti", "stop"):
            b.add(fx.mix(fx.spoken_clip(word, voice, rate, pitch, start), fx.noise_clip("white", -60, n + take)),
                  word.upper(), session)
        b.add(fx.spoken_clip(("casa", "tavolo", "verde")[take], voice, rate, pitch, start), "UNKNOWN", session)
        b.add(fx.noise_clip(("white", "pink", "brown")[take], -50 - 10 * take, n), "SILENCE", session)
# A slow "stop" from the loud start of its vowel: fed from the first sample, it runs into the capture's start.
import numpy as np
word = fx.speak("stop", "it", 80, 50)
frames = word[:len(word) // 160 * 160].astype(np.float64).reshape(-1, 160)
loud = np.sqrt((frames ** 2).mean(axis=1))
word[int(np.flatnonzero(loud > 0.5 * loud.max())[0]) * 160:].astype("<i2").tofile(sys.argv[1] + "/cut_word.raw")
print(b.write())
)";

QByteArray silence(double seconds)
{
    return QByteArray(int(seconds * 16000) * 2, '\0');
}

// `lead` seconds of silence, the word, and silence up to `seconds`.
QByteArray wordClip(const QByteArray &word, double lead, double seconds)
{
    return (silence(lead) + word + silence(seconds)).left(int(seconds * 16000) * 2);
}

// The word made eight times louder, its peaks cut at full scale.
QByteArray clippedWord(const QByteArray &word)
{
    QByteArray loud = word;
    for (int i = 0; i + 1 < loud.size(); i += 2) {
        const int v = 8 * qFromLittleEndian<qint16>(loud.constData() + i);
        qToLittleEndian<qint16>(qint16(qBound(-32768, v, 32767)), loud.data() + i);
    }
    return loud;
}

} // namespace

class GuidedE2eTest : public QObject
{
    Q_OBJECT

    VirtualMic m_mic;
    QTemporaryDir m_dir;
    QString m_projectFile;
    QMap<QString, QByteArray> m_words; // class name -> the spoken word
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
    QString m_guided;

    template <typename T> T *onPage(const char *page, const char *name)
    {
        return m_window->tabContent(QString::fromLatin1(page))->findChild<T *>(QString::fromLatin1(name));
    }
    QString label(const char *page, const char *name) { return onPage<QLabel>(page, name)->text(); }
    void showPage(const char *page)
    {
        auto *tabs = m_window->findChild<QTabWidget *>("tabs");
        tabs->setCurrentWidget(m_window->findChild<QWidget *>(page));
    }

    QString makeDataset()
    {
        return runPythonFixture(QString::fromLatin1(kDatasetScript), {m_dir.filePath("project")});
    }

    void train()
    {
        showPage("tab5");
        onPage<QLineEdit>("tab5", "autoPython")->setText("/usr/bin/python3");
        onPage<QComboBox>("tab5", "autoDevice")->setCurrentText("CPU");
        onPage<QPushButton>("tab5", "autoStart")->click();
        QVERIFY(m_window->workbench().busy().automaticTraining);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->workbench().busy().automaticTraining, 300000);
        QVERIFY2(label("tab5", "autoSummary").startsWith("Training complete | validation "),
                 qPrintable(label("tab5", "autoSummary")));
    }

    QString promptName() { return label("tab6", "guidedTestPrompt").mid(QString("Say: ").size()); }
    QString otherCommand(const QString &name) { return name == "AVANTI" ? "STOP" : "AVANTI"; }
    QString classId(const QString &name)
    {
        for (const ClassRecord &c : m_window->workbench().project().saved().classes)
            if (c.name == name)
                return c.id;
        return QString();
    }
    QStringList sidecars() const { return QDir(m_guided).entryList({"*.json"}, QDir::Files, QDir::Name); }

    // Records one prompted trial of the fed audio; returns the guided status it ends with.
    QString trial(const QByteArray &fed)
    {
        m_mic.drain();
        onPage<QPushButton>("tab6", "guidedTestNext")->click();
        if (!m_window->liveTest().session().isRunning())
            return "not started";
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(fed);
        const QString recording = "REC - say the displayed command now.";
        QTest::qWaitFor([this, &recording] { return label("tab6", "guidedTestStatus") != recording; }, 8000);
        feeder.stop();
        return label("tab6", "guidedTestStatus");
    }

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
        m_projectFile = makeDataset();
        QVERIFY2(!m_projectFile.isEmpty(), "the Python fixture could not build the dataset");
        for (const char *word : {"avanti", "stop"})
            m_words.insert(QString(word).toUpper(), testpcm::spokenWord(word));
        QVERIFY2(!m_words.first().isEmpty(), "espeak-ng and sox are needed (tools/packages.txt)");
    }

    void errorsBecomeTrainingData()
    {
        m_mic.reset();
        m_window = std::make_unique<MainWindow>(&m_prompter);
        QJsonObject projectJson = readJsonFile(m_projectFile);
        m_window->project().loadProjectIntoEditor(projectJson);
        m_window->workbench().project().opened(m_projectFile, m_window->workbench().project().edited());
        QVERIFY(m_window->workbench().project().isProjectSavedAndClean());
        m_guided = m_window->workbench().project().saved().path("dataset") + "/guided";
        const int fixtureSamples = sidecars().size();
        train();
        if (QTest::currentTestFailed())
            return;
        const LoadedModel &model = m_window->workbench().models().model();
        const QString modelSha = QCryptographicHash::hash(model.clipModel, QCryptographicHash::Sha256).toHex();

        showPage("tab6");
        onPage<QDoubleSpinBox>("tab6", "liveThreshold")->setValue(0.5);
        onPage<QPushButton>("tab6", "guidedTestNext")->click();
        QVERIFY(m_window->liveTest().session().isGuided());

        // The prompted command, spoken.
        const QString first = promptName();
        QCOMPARE(trial(wordClip(m_words[first], 0.5, 2.5)), QString("Correct. No sample saved."));
        QCOMPARE(sidecars().size(), fixtureSamples);

        // The other command, twice: each is an error saved to TRAIN in a session of its own.
        QStringList saved;
        for (int error = 0; error < 2; ++error) {
            const QString prompt = promptName();
            QVERIFY(prompt == otherCommand(first) || error == 1);
            const QStringList before = sidecars();
            QCOMPARE(trial(wordClip(m_words[otherCommand(prompt)], 0.5, 2.5)),
                     QString("Error / rejection: original WAV saved to TRAIN."));
            QStringList added = sidecars();
            for (const QString &name : before)
                added.removeAll(name);
            QCOMPARE(added.size(), 1);
            saved << m_guided + "/" + added.first();
            const QJsonObject sidecar = readJsonFile(saved.last());
            QCOMPARE(sidecar["class_id"].toString(), classId(prompt));
            QCOMPARE(sidecar["source"].toString(), QString("live_feedback"));
            QCOMPARE(sidecar["split"].toString(), QString("train"));
            const QJsonObject feedback = sidecar["feedback"].toObject();
            QCOMPARE(feedback["guided_prompt"].toBool(), true);
            QVERIFY(feedback["predicted_class_id"].toString() != classId(prompt) || !feedback["accepted"].toBool());
            QVERIFY(feedback["score"].toDouble() > 0.0);
            QCOMPARE(feedback["threshold"].toDouble(), 0.5);
            QCOMPARE(feedback["model_sha256"].toString(), modelSha);
            QCOMPARE(readSessionRoles(m_window->workbench().project().saved().path("dataset"))
                         .roles.value(sidecar["session_id"].toString()),
                     QString("train"));
        }
        QVERIFY(readJsonFile(saved[0])["session_id"] != readJsonFile(saved[1])["session_id"]);
        QCOMPARE(label("tab6", "guidedTestCounts"),
                 QString("Valid trials 3 | Correct 1 (33.3%) | Errors 2 | Saved 2 | Invalid 0"));

        // Undo the last one: excluded, its WAV untouched.
        const QString lastWav = m_guided + "/" + readJsonFile(saved[1])["wav"].toString();
        const QByteArray wavBytes = readFileBytes(lastWav);
        m_prompter.answerButton(QMessageBox::Yes);
        onPage<QPushButton>("tab6", "guidedTestUndo")->click();
        QCOMPARE(readJsonFile(saved[1])["excluded"].toBool(), true);
        QCOMPARE(readFileBytes(lastWav), wavBytes);

        // Clipped, cut by the capture edge, silent: invalid, nothing saved.
        const QByteArray cutWord = readFileBytes(m_dir.filePath("project/cut_word.raw")) + silence(2.5);
        // Wherever the capture starts in the first 0.2 s, the word is loud in its first two frames.
        for (int offset = 0; offset <= 6400; offset += 320)
            QVERIFY2(checkTrialValidity(cutWord.mid(offset, 64000), model.filter).activeAtStart,
                     qPrintable(QString::number(offset)));
        const QStringList before = sidecars();
        const QByteArray word = m_words[promptName()];
        for (const QByteArray &fed : {wordClip(clippedWord(word), 0.5, 2.5), cutWord, silence(2.5)})
            QCOMPARE(trial(fed), kInvalid);
        QCOMPARE(sidecars(), before);
        QCOMPARE(label("tab6", "guidedTestCounts"),
                 QString("Valid trials 2 | Correct 1 (50.0%) | Errors 1 | Saved 1 | Invalid 4"));
        onPage<QPushButton>("tab6", "guidedTestStop")->click();
        QCOMPARE(label("tab6", "guidedTestStatus"), QString("Session ended. 1 corrections saved. Press TRAIN when ready."));

        // TRAIN again: the saved error is in the new model, the excluded one is not.
        train();
        const QJsonArray feedbackIds = m_window->workbench().models().model().metadata["feedback_ids"].toArray();
        QCOMPARE(feedbackIds, QJsonArray{readJsonFile(saved[0])["sample_id"].toString()});
        QCOMPARE(label("tab5", "autoDatasetStatus"),
                 QString("Active TRAIN and VALIDATION sample metadata match the training run."));
        QVERIFY(m_prompter.messageTexts().size() == 1); // the Undo question only
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_mic.drain();
    }
};

QTEST_MAIN(GuidedE2eTest)
#include "tst_guidedtest_e2e.moc"
