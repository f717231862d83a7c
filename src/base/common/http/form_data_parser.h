#pragma once
// Splits a multipart/form-data body into its parts (field name -> file name, headers, bytes).
//
// Two sources feed the same result:
//  - raw bytes (a body and its Content-Type), parsed here over a buffer of a size the caller
//    chooses;
//  - the parts that the HTTP library has already parsed out of the request (it consumes every
//    multipart/form-data body before a handler sees it).
// Every failure is the client's: malformed framing gives RequestException 400 "Invalid
// multipart/form-data"; a missing Content-Type, a Content-Type without boundary (a body that is no
// form) and a part without a name (no Content-Disposition, or one without name) give 400 "Invalid
// multipart/form-data: " and what is wrong; a body larger than the buffer gives 413.
#include <httplib.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace base::common::http {

class FormDataPart {
  public:
    FormDataPart(std::string filename, std::map<std::string, std::string> fileHeaders, std::string data);

    // The filename parameter of Content-Disposition; "" when there is none.
    std::string filename;
    // Part headers other than Content-Disposition, name -> value (last one wins).
    std::map<std::string, std::string> fileHeaders;
    // The part's bytes, without the CR LF that precedes the next boundary.
    std::string data;
};

class FormDataParser {
  public:
    // Room for part headers and boundaries on top of the largest payload an upload accepts.
    static constexpr std::int64_t FRAMING_ROOM = 4096;

    // Buffer size for an upload whose file may hold up to `dataLimit` bytes: the limit plus
    // FRAMING_ROOM, so that a file at the limit still fits together with its framing.
    static std::int64_t bufferSizeFor(std::int64_t dataLimit);

    // Parts of a request. When the HTTP library has already parsed the body (it always does for
    // multipart/form-data), its parts are taken over (see fromParsedParts); otherwise the raw body
    // is parsed as the byte constructor does.
    FormDataParser(const httplib::Request& req, std::int64_t bufferSize);

    // Parses `body` with the boundary taken from `contentType`, over a buffer of `bufferSize` bytes.
    FormDataParser(std::string_view contentType, std::string_view body, std::int64_t bufferSize);

    // The parts by field name; a later part with the same name replaces an earlier one.
    std::map<std::string, FormDataPart> parts;

    // The part named `name`; absent: RequestException 400 "Missing part '<name>' in
    // multipart/form-data".
    const FormDataPart& part(const std::string& name) const;

    // Maps the parts the HTTP library parsed to our parts. The library keeps only each part's
    // Content-Type header, so that is the one entry `fileHeaders` can hold. Fails with 413 when the
    // parts' bytes together exceed `bufferSize`, and with 400 "Invalid multipart/form-data" when
    // there is no part at all or a part has no name.
    static std::map<std::string, FormDataPart> fromParsedParts(const httplib::MultipartFormDataMap& files,
                                                               std::int64_t bufferSize);

  private:
    struct PartHeader {
        std::string name;
        std::string filename;
        std::map<std::string, std::string> headers;
    };

    void parse(std::string_view contentType, std::string_view body, std::int64_t bufferSize);
    // Reads the header lines of one part, never past `limit` (the start of the next marker).
    PartHeader parseHeader(std::int64_t limit);
    static std::map<std::string, std::string> parseContentDisposition(std::string_view value);
    static void parseFileHeaders(std::string_view line, std::map<std::string, std::string>& headers);
    // Index of the next marker at or after `from`, or -1.
    std::int64_t findMarker(std::int64_t from) const;

    std::string buffer_;
    std::string marker_;
    std::int64_t position_ = 0;
    std::int64_t end_ = 0;
};

}  // namespace base::common::http
