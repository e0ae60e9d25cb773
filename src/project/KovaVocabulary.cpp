/*
 * Builds the KOVA demo vocabulary as a fixed list of ten records, each with a hard-coded id: eight
 * commands, then one unknown and one background class.
 */
#include "project/KovaVocabulary.h"

// The ids are the demo model's fixed class ids; a project made with this vocabulary matches that model.
QVector<ClassRecord> kovaDemoClassRecords()
{
    // Built once per call and shared by the eight command records; the list is returned by value,
    // so each call builds a new vector.
    const QString command = QStringLiteral("command");
    return {
        {QStringLiteral("93ab0157-f079-481e-bc5e-732e3332054d"), QStringLiteral("KOVA"), command},
        {QStringLiteral("75c72256-1e2c-4f32-aa6f-811008132acb"), QStringLiteral("AVANTI"), command},
        {QStringLiteral("ee6773f4-c322-41b8-94c3-8c77ec23793f"), QStringLiteral("INDIETRO"), command},
        {QStringLiteral("f05a59eb-6093-4b31-8ecd-9b6a4c296ff6"), QStringLiteral("DESTRA"), command},
        {QStringLiteral("b398b5bb-f2b7-429f-8f12-dce21c82ebb5"), QStringLiteral("SINISTRA"), command},
        {QStringLiteral("39d9ee08-1588-4456-9197-894dd41e08c8"), QStringLiteral("STOP"), command},
        {QStringLiteral("2919d7eb-2faa-4b03-ace1-cfdd6b32074f"), QStringLiteral("SEGUIMI"), command},
        {QStringLiteral("638e710a-ef8b-47c5-82f6-f19ce5df66b9"), QStringLiteral("RIPOSO"), command},
        {QStringLiteral("c8d10d3e-eedd-40ec-a3db-c54344ee858a"), QStringLiteral("UNKNOWN"), QStringLiteral("unknown")},
        {QStringLiteral("d976ab07-02c3-45cc-b87d-23596139ef44"), QStringLiteral("SILENCE"),
         QStringLiteral("background")},
    };
}
