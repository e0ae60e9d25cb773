#pragma once

// A Dataset tab on a dataset the test writes: seven pairs in guided/ of a saved, clean project, with the
// scripted dialogs and playback it talks to.
//   a1 GO s1 16 kHz mono 2 s        a2 HALT s1            b1 GO s2 8 kHz mono 1 s
//   c1 NOISE s3 48 kHz stereo 3 s   d1 GO s2, a1's PCM    e1 HALT s3 excluded   z9 a WAV without sidecar

#include "DatasetFixture.h"
#include "ProjectEdits.h"
#include "ScriptedPrompter.h"
#include "dataset/ui/DatasetTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

inline const QString kEditRefusal =
    QStringLiteral("Open/save the project, refresh the dataset and stop recording/playback first.");

// A scripted prompter that lets the test act while a message is shown (before it is answered).
class HookedPrompter : public ScriptedPrompter
{
public:
    std::function<void(const QString &title)> whileShown;

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        if (whileShown)
            whileShown(title);
        return ScriptedPrompter::message(parent, icon, title, text, buttons, defaultButton);
    }
};

// The test classes derive from it and call setUpDataset and tearDownTab around each test.
class DatasetTabHarness : public QObject
{
protected:
    QTemporaryDir dir;
    QString datasetDir;
    QString guidedDir;
    Project project;
    HookedPrompter prompter;
    std::unique_ptr<ScriptedPlayback> audio;
    ScriptedPrompter &prompts = prompter; // the file-list, choice and details dialogs
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<DatasetTab> tab;
    QHash<QString, fixture::Sample> samples;

    template <typename W>
    W *widget(const char *name)
    {
        W *w = content->findChild<W *>(name);
        if (!w)
            qFatal("missing widget %s", name);
        return w;
    }
    QTableView *table() { return widget<QTableView>("dsTable"); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }
    QString text(const char *name) { return widget<QLabel>(name)->text(); }

    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    QStringList column(int column)
    {
        QStringList texts;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            texts << cell(row, column);
        return texts;
    }
    QStringList listedStems() { return column(12); }
    void selectStem(const QString &stem)
    {
        const int row = listedStems().indexOf(stem);
        QVERIFY2(row >= 0, qPrintable(stem));
        table()->selectRow(row);
    }
    void addSample(const fixture::Sample &sample)
    {
        samples.insert(sample.stem, sample);
        fixture::writeSample(guidedDir, sample);
    }
    void setFilter(const char *name, const QString &text)
    {
        auto *box = widget<QComboBox>(name);
        const int byValue = box->findData(text); // sessions are listed by label, found by id
        const int at = byValue >= 0 ? byValue : box->findText(text);
        QVERIFY2(at >= 0, qPrintable(text));
        box->setCurrentIndex(at);
    }
    // Cancels the progress dialog of the next long pass when it reports `step` done.
    void cancelProgressAt(int step)
    {
        connect(tab.get(), &DatasetTab::progressStep, tab.get(), [this, step](int done, int) {
            if (done == step)
                content->findChild<QProgressDialog *>("dsProgress")->cancel();
        });
    }
    // A WAV in guided/ without its sidecar: an Invalid record.
    void writeOrphanWav(const QString &stem)
    {
        fixture::writeFile(guidedDir + "/" + stem + ".wav", fixture::wavBytes(16000, 1, fixture::tone(16000, 1, 1, 90)));
    }
    QString sidecarPath(const QString &stem) { return guidedDir + "/" + stem + ".json"; }

    void setUpDataset()
    {
        datasetDir = dir.path() + "/ds";
        guidedDir = datasetDir + "/guided";
        QDir(dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(guidedDir));
        project = Project();
        project.name = "Demo";
        project.paths.insert("dataset", datasetDir);
        project.paths.insert("cache", dir.path() + "/cache");
        project.classes = {{"c-go", "GO", snx::ClassType::Command}, {"c-halt", "HALT", snx::ClassType::Command}, {"c-noise", "NOISE", snx::ClassType::Background}};
        using fixture::tone;
        samples.clear();
        addSample({"a1", "c-go", "GO", "s1", 16000, 1, tone(16000, 1, 2.0, 440), {}});
        addSample({"a2", "c-halt", "HALT", "s1", 16000, 1, tone(16000, 1, 2.0, 660), {}});
        addSample({"b1", "c-go", "GO", "s2", 8000, 1, tone(8000, 1, 1.0, 300), {}});
        addSample({"c1", "c-noise", "NOISE", "s3", 48000, 2, tone(48000, 2, 3.0, 200), {}});
        addSample({"d1", "c-go", "GO", "s2", 16000, 1, tone(16000, 1, 2.0, 440), {}});
        addSample({"e1", "c-halt", "HALT", "s3", 16000, 1, tone(16000, 1, 2.0, 900), {{"excluded", true}}});
        writeOrphanWav("z9");

        prompter.clear();
        prompter.whileShown = nullptr;
        audio = std::make_unique<ScriptedPlayback>();
        workbench = std::make_unique<Workbench>(PackageBytes{});
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        tab = std::make_unique<DatasetTab>(*workbench, prompter, content.get(), *audio);
        workbench->project().opened(dir.path() + "/demo.snx.json", project);
    }

    void tearDownTab()
    {
        tab.reset();
        content.reset();
        workbench.reset();
        audio.reset();
    }

};
