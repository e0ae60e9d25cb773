#pragma once

#include "synthesis/SynthesisPlan.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QTreeWidget;

// "Synthesize samples...": per class the text and language (UNKNOWN words come from the language's
// word list, background classes from the background kinds), the voices found here grouped by engine
// (a missing engine with its Debian package), takes per speaker, variation, the spread of voices over
// the roles, a preview of one take, and the count and time estimate of what will be written.
class SynthesisDialog : public QDialog
{
    Q_OBJECT
public:
    SynthesisDialog(const QVector<ClassRecord> &vocabulary, const QVector<EngineVoices> &engines, QWidget *parent);

    // The request as the dialog shows it (the dataset and the project state are the caller's).
    SynthesisRequest request() const;
    // Checks or unchecks the voice of the engine; false when the dialog does not list it.
    bool setVoiceChecked(const QString &engine, const QString &voice, bool checked);

signals:
    // Preview: one take of the class by the voice.
    void previewRequested(int classIndex, const VoiceChoice &voice);

private:
    void buildClasses(QWidget *page);
    void buildVoices(const QVector<EngineVoices> &engines);
    void setAllTakes(int takes);
    void updateCount();
    void requestPreview();

    QVector<ClassRecord> m_vocabulary;
    QTableWidget *m_classes = nullptr;
    QVector<QCheckBox *> m_kinds;
    QTreeWidget *m_voices = nullptr;
    QSpinBox *m_takes = nullptr;
    QSpinBox *m_profiles = nullptr;
    QCheckBox *m_variation = nullptr;
    QCheckBox *m_disjoint = nullptr;
    QCheckBox *m_otherSpeech = nullptr;
    QCheckBox *m_nearMiss = nullptr;
    QCheckBox *m_humanSpeech = nullptr;
    QSpinBox *m_spread[3] = {};
    QSpinBox *m_seed = nullptr;
    QComboBox *m_previewClass = nullptr;
    QComboBox *m_previewVoice = nullptr;
    QLabel *m_count = nullptr;
};
