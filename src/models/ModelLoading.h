#pragma once

#include "models/LoadedModel.h"

#include <QByteArray>
#include <QString>

namespace snx {
class Recognizer;
}

// Checks a clip-model binary against its model.json, converts the pair to VCM bytes and installs them
// in the recognizer. Returns the model state to hold; the report fields are left empty.
// Throws std::runtime_error with the first failing check's message ("Invalid model metadata or SHA256",
// "Invalid class records", "Class count mismatch", or an engine message); the recognizer then keeps its
// previous model.
LoadedModel installModel(snx::Recognizer &recognizer, const QByteArray &clipModel, const QByteArray &metadataBytes,
                         const QString &sourceLabel);
