/*
 * Builds a root widget holding three panes stacked top to bottom, gives each an object name and
 * its own vertical layout, and then hands them with the prompter and workbench to a RecordingTab.
 * Every line the workbench logs is appended to the log list, so tests can count messages. Tests
 * reach the tab's controls through widget<T>(), which looks them up by object name anywhere under
 * the root.
 */
#pragma once

// A Recording tab on its own, for GUI and end-to-end tests: the three panes it fills, a scripted prompter,
// isolated settings and every log line. Header-only; the including test links sonavex_audio.

#include "audio/AudioDevices.h"
#include "audio/ui/RecordingTab.h"
#include "workbench/Workbench.h"
#include "ProjectEdits.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// Members are built in declaration order, so prompter and workbench exist before the constructor
// body makes the tab. The tab, declared last, is destroyed first, while they still exist.
struct RecordingHarness {
    QWidget root;
    QWidget *recordingPane;
    QGroupBox *signalGroup;
    QWidget *wavPane;
    ScriptedPrompter prompter;
    Workbench workbench;
    QStringList log;
    std::unique_ptr<RecordingTab> tab;

    explicit RecordingHarness(std::unique_ptr<AudioDevices> devices = nullptr)
        : workbench(PackageBytes(), std::move(devices))
    {
        auto *layout = new QVBoxLayout(&root);
        recordingPane = new QWidget(&root);
        recordingPane->setObjectName(QStringLiteral("recordingPane"));
        // Creating a layout with the pane as parent installs it as that pane's layout, so the tab
        // receives panes whose layout() is already set.
        new QVBoxLayout(recordingPane);
        signalGroup = new QGroupBox(QStringLiteral("Signal monitor — raw PCM"), &root);
        signalGroup->setObjectName(QStringLiteral("signalGroup"));
        new QVBoxLayout(signalGroup);
        wavPane = new QWidget(&root);
        wavPane->setObjectName(QStringLiteral("wavPane"));
        new QVBoxLayout(wavPane);
        layout->addWidget(recordingPane);
        // Stretch factor 1 gives the signal group all the spare height of the 900-pixel root; the
        // two other panes keep their size hints.
        layout->addWidget(signalGroup, 1);
        layout->addWidget(wavPane);
        root.resize(900, 900);
        // Using root as the context object ends the connection when root is destroyed.
        QObject::connect(&workbench, &Workbench::logLine, &root, [this](const QString &line) { log << line; });
        tab = std::make_unique<RecordingTab>(workbench, prompter, recordingPane, signalGroup, wavPane);
    }

    template <typename T>
    T *widget(const char *name) const
    {
        // findChild searches all descendants of root, not just direct children, and yields null
        // when no widget of type T has that name.
        return root.findChild<T *>(QString::fromLatin1(name));
    }

    int logCount(const QString &line) const { return int(log.count(line)); }

    AudioStation &audio() { return workbench.audio(); }
};
