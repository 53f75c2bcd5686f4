#pragma once
// The parcel history answer of the tracking service turned into the page the
// parcel status window shows, and the address that answer is asked at.
#include "server/XmlAnswerReader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Tracking server used when the options name none.
inline constexpr const char* kParcelHistoryDefaultHost = "https://sledovani.kresvolin.cz";
inline constexpr const char* kParcelHistoryPath = "/services/ParcelHistory/getDataAsXml";

// `host` + path + "?idParcel=" + the posting number. A plain posting number
// goes in unchanged; characters that would end or split the query ('&', '#',
// '+', blanks) are percent-encoded so a stored value cannot add parameters.
QUrl ParcelHistoryUrl(const QString& host, const QString& rrNumber);

// The page for the answer `data`. Values are inserted as they stand. An
// answer that is not XML (or nests too deep, or whose reading was cancelled)
// gives the headings with empty tables.
QString BuildParcelPage(const QByteArray& data, const kres::server::TCancelled& cancelled = {});
