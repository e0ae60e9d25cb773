#pragma once

// The virtual microphone that `make test` starts (tools/virtual-audio.sh) as an end-to-end test program
// sees it: the FIFO of its 16 kHz mono source, and the isolated settings the program runs with.
// initTestCase skips the program with kSkipReason unless available(), then calls prepare(); init and
// cleanup call reset() and drain().

#include "IsolatedSettings.h"
#include "MicFeeder.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

struct VirtualMic {
    static constexpr int kBytesPerSecond = 32000; // 16000 Hz mono s16le
    static constexpr char kSkipReason[] = "PULSE_SERVER is not set: no virtual microphone (make test starts one)";

    QTemporaryDir settings;
    QString fifo = qEnvironmentVariable("SONAVEX_MIC_FIFO");

    static bool available()
    {
        return !qEnvironmentVariableIsEmpty("PULSE_SERVER") && !qEnvironmentVariableIsEmpty("SONAVEX_MIC_FIFO");
    }

    bool prepare()
    {
        if (!settings.isValid())
            return false;
        isolateSettings(settings);
        return true;
    }

    // Empty settings and no bytes left in the FIFO by an earlier test.
    void reset()
    {
        QSettings().clear();
        drain();
    }

    void drain() { MicFeeder::drain(fifo); }
};
