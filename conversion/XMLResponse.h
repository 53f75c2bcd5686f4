#pragma once
// The server's answer to a conversion submission.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kres::kvarn {

struct TXMLResponse
{
    int rStatus = 0; // 0 accepted, negative refused
    QString rXMLFile;
    QString rMessage;
    QString rId_hp;
    QString rId_post;
    QDateTime rDate; // invalid when the answer had none
    QString rIdDm;
};

// Reads the children "status", "message", "id_hp", "id_post", "date" and
// "id" of the document element "dataroot", in any order; unknown ones are
// ignored. "status" must be an integer and "date" "yyyy-mm-dd hh:nn:ss".
// An answer that is not such a document, or has no status, tells nothing
// about the submission and is refused. `rXMLFile` becomes `xmlsoubor`.
// Read through the shared answer reader (depth limit). Not called off by a
// stop: once the server has answered, its answer is worth storing.
bool ParseSubmissionResponse(const QByteArray& answer, const QString& xmlsoubor, TXMLResponse& r,
                             QString* chyba = nullptr);

} // namespace kres::kvarn
