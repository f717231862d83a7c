/*
 * Turns a form into a map from field name to part, either by copying the parts the HTTP library
 * has split or by scanning a buffer for boundary markers. In the scan, each marker found bounds
 * the part before it: parseHeader moves position_ over the header lines, and the bytes left before
 * the marker's line break are the data. marker_, buffer_ and end_ must be set before findMarker or
 * parseHeader runs, as both work on them. Client errors leave as RequestException, while unusable
 * buffer sizes raise standard exceptions.
 */
#include "base/common/http/form_data_parser.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "base/common/http/request_exception.h"
#include "base/util/string_util.h"

namespace base::common::http {

namespace {

constexpr std::string_view CRLF = "\r\n";
// Signed like the positions, so that the length computed in parse can go below zero and be caught
// there.
constexpr std::int64_t CRLF_LENGTH = 2;
constexpr std::string_view INVALID_FORM_DATA = "Invalid multipart/form-data";
constexpr std::string_view CONTENT_DISPOSITION = "Content-Disposition:";

[[noreturn]] void throwInvalid() {
    throw RequestException(std::string(INVALID_FORM_DATA), 400);
}

// The form is malformed in a way the client can be told.
[[noreturn]] void throwInvalid(std::string_view why) {
    throw RequestException(std::string(INVALID_FORM_DATA) + ": " + std::string(why), 400);
}

[[noreturn]] void throwTooLarge(std::int64_t bufferSize) {
    throw RequestException(
        "Payload Too Large: the multipart/form-data body is larger than " + std::to_string(bufferSize) + " bytes", 413);
}

constexpr std::string_view UNNAMED_PART = "a part has no name (Content-Disposition: form-data; name=\"...\")";

// The text after "boundary=", up to a second "boundary=" if there is one; taken verbatim.
std::string boundaryOf(std::string_view contentType) {
    constexpr std::string_view KEY = "boundary=";
    const auto at = contentType.find(KEY);
    if (at == std::string_view::npos) {
        throwInvalid("the Content-Type '" + util::shownValue(contentType) + "' names no boundary");
    }
    auto rest = contentType.substr(at + KEY.size());
    const auto next = rest.find(KEY);
    if (next != std::string_view::npos) {
        rest = rest.substr(0, next);
    }
    return std::string(rest);
}

}  // namespace

FormDataPart::FormDataPart(std::string filename, std::map<std::string, std::string> fileHeaders, std::string data)
    : filename(std::move(filename)), fileHeaders(std::move(fileHeaders)), data(std::move(data)) {}

std::int64_t FormDataParser::bufferSizeFor(std::int64_t dataLimit) {
    // Compares against the maximum less FRAMING_ROOM, because adding first could overflow in the
    // test itself. A limit of 1000 gives 5096.
    if (dataLimit > std::numeric_limits<std::int64_t>::max() - FRAMING_ROOM) {
        throw std::overflow_error("Multipart buffer size out of range");
    }
    return dataLimit + FRAMING_ROOM;
}

FormDataParser::FormDataParser(const httplib::Request& req, std::int64_t bufferSize) {
    if (!req.has_header("Content-Type")) {
        throwInvalid("the request has no Content-Type header");
    }
    const std::string contentType = req.get_header_value("Content-Type");
    // An empty body alone is not enough to take this path: without a multipart Content-Type it
    // goes to parse, which rejects it because no marker stands at its start.
    if (req.body.empty() && req.is_multipart_form_data()) {
        boundaryOf(contentType);  // same failure as the byte parser for a missing boundary
        parts = fromParsedParts(req.files, bufferSize);
        return;
    }
    parse(contentType, req.body, bufferSize);
}

FormDataParser::FormDataParser(std::string_view contentType, std::string_view body, std::int64_t bufferSize) {
    parse(contentType, body, bufferSize);
}

std::map<std::string, FormDataPart> FormDataParser::fromParsedParts(const httplib::MultipartFormDataMap& files,
                                                                    std::int64_t bufferSize) {
    if (files.empty()) {
        throwInvalid();
    }
    std::map<std::string, FormDataPart> result;
    std::int64_t total = 0;
    for (const auto& [name, file] : files) {
        if (name.empty()) {
            throwInvalid(UNNAMED_PART);
        }
        // The total runs over all parts and is checked before the content is copied. With a
        // bufferSize of 100, parts of 60 and 40 bytes pass and one byte more gives 413. A part
        // that a later one of the same name replaces still counts.
        total += static_cast<std::int64_t>(file.content.size());
        if (total > bufferSize) {
            throwTooLarge(bufferSize);
        }
        std::map<std::string, std::string> headers;
        if (!file.content_type.empty()) {
            headers.emplace("Content-Type", file.content_type);
        }
        // Equal names keep their order in the multimap, so the later part wins.
        result.insert_or_assign(name, FormDataPart(file.filename, std::move(headers), file.content));
    }
    return result;
}

void FormDataParser::parse(std::string_view contentType, std::string_view body, std::int64_t bufferSize) {
    // The closing marker begins with this same text, so one search finds both kinds; the byte
    // after it tells them apart.
    marker_ = "--" + boundaryOf(contentType);
    // Must come before the unsigned comparison below, where a negative size would turn into a huge
    // one and let any body pass.
    if (bufferSize < 0) {
        throw std::invalid_argument("Negative multipart buffer size");
    }
    if (static_cast<std::uint64_t>(body.size()) > static_cast<std::uint64_t>(bufferSize)) {
        throwTooLarge(bufferSize);
    }
    // The buffer is zero-filled past the body and searched as a whole.
    buffer_.assign(static_cast<std::size_t>(bufferSize), '\0');
    // Overwrites exactly as many zeros as the body has bytes, so the buffer keeps the length that
    // end_ states.
    buffer_.replace(0, body.size(), body);
    end_ = bufferSize;
    position_ = 0;

    // The form must open with the marker at index 0. Text before it, an empty body or a buffer of
    // size 0 all end here.
    if (findMarker(0) != 0) {
        throwInvalid();
    }
    // The two bytes after the first marker (its line break) are skipped unread.
    position_ = static_cast<std::int64_t>(marker_.size()) + CRLF_LENGTH;

    const auto markerLength = static_cast<std::int64_t>(marker_.size());
    while (true) {
        // The end of the part is looked up before its header is read, so that parseHeader has a
        // limit. When no further marker follows, the loop ends with the parts read so far.
        const std::int64_t markerAt = findMarker(position_);
        if (markerAt < 0) {
            break;
        }
        PartHeader header = parseHeader(markerAt);
        if (header.name.empty()) {
            throwInvalid(UNNAMED_PART);
        }
        // With boundary X and one field a holding "hi", the header starts at 5, the data at 49 and
        // the next marker at 53, so the length is 53 - 2 - 49 = 2. An empty value gives 0. Header
        // lines that run straight into the marker with no blank line leave position_ at the
        // marker, which gives -2 and a 400.
        const std::int64_t length = markerAt - CRLF_LENGTH - position_;
        if (length < 0 || length > end_ - position_) {
            throwInvalid();
        }
        parts.insert_or_assign(header.name, FormDataPart(std::move(header.filename), std::move(header.headers),
                                                         buffer_.substr(static_cast<std::size_t>(position_),
                                                                        static_cast<std::size_t>(length))));
        const std::int64_t after = markerAt + markerLength;
        // A dash after the marker means the closing one. The bounds test comes first because a
        // marker may fill the last bytes of the buffer, leaving nothing to index.
        if (after >= end_ || buffer_[static_cast<std::size_t>(after)] == '-') {
            break;
        }
        position_ = after + CRLF_LENGTH;
    }
}

// The reference points into parts, so it is usable only as long as the parser and that entry
// exist.
const FormDataPart& FormDataParser::part(const std::string& name) const {
    const auto found = parts.find(name);
    if (found == parts.end()) {
        throw RequestException("Missing part '" + name + "' in multipart/form-data", 400);
    }
    return found->second;
}

std::int64_t FormDataParser::findMarker(std::int64_t from) const {
    // The position may lie past the end, since parse steps over a line break without checking that
    // it is there; that counts as no marker found.
    if (from < 0 || from >= end_) {
        return -1;
    }
    const auto at = std::string_view(buffer_).find(marker_, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at);
}

// Advances position_ line by line. A blank line ends the header and is stepped over, so position_
// then stands on the first data byte. A rest without a line break is left unread, with position_
// at its start.
FormDataParser::PartHeader FormDataParser::parseHeader(std::int64_t limit) {
    PartHeader header;
    const std::string_view all(buffer_);
    while (position_ < limit) {
        // Line breaks are searched only within this window, so position_ can reach limit but not
        // pass it.
        const std::string_view window =
            all.substr(static_cast<std::size_t>(position_), static_cast<std::size_t>(limit - position_));
        const auto lineEnd = window.find(CRLF);
        if (lineEnd == std::string_view::npos) {
            return header;
        }
        if (lineEnd == 0) {
            position_ += CRLF_LENGTH;
            return header;
        }
        const std::string_view line = window.substr(0, lineEnd);
        const auto at = line.find(CONTENT_DISPOSITION);
        if (at != std::string_view::npos) {
            const auto params = parseContentDisposition(util::trimView(line.substr(at + CONTENT_DISPOSITION.size())));
            // The file name is optional, but a missing name fails at once. A name given as "" gets
            // through here and is refused by parse.
            if (const auto file = params.find("filename"); file != params.end()) {
                header.filename = file->second;
            }
            const auto name = params.find("name");
            if (name == params.end()) {
                throwInvalid(UNNAMED_PART);
            }
            header.name = name->second;
        } else {
            parseFileHeaders(line, header.headers);
        }
        position_ += static_cast<std::int64_t>(lineEnd) + CRLF_LENGTH;
    }
    return header;
}

// Splits at semicolons and keeps the pieces that contain an equals sign followed by a quote. From
// form-data; name="a"; filename="b.txt" it returns name -> a and filename -> b.txt; the leading
// form-data has no such pair and is passed over.
std::map<std::string, std::string> FormDataParser::parseContentDisposition(std::string_view value) {
    constexpr std::string_view SEP = "=\"";
    std::map<std::string, std::string> params;
    std::size_t start = 0;
    // Equality is allowed so that a value ending in a semicolon yields one last empty piece, which
    // adds nothing, and then stops.
    while (start <= value.size()) {
        const auto semicolon = value.find(';', start);
        const auto paramEnd = semicolon == std::string_view::npos ? value.size() : semicolon;
        const std::string_view param = util::trimView(value.substr(start, paramEnd - start));
        // Only the first two parts of the split at `="` matter: key and quoted value.
        const auto eq = param.find(SEP);
        if (eq != std::string_view::npos) {
            std::string_view rest = param.substr(eq + SEP.size());
            const auto nextSep = rest.find(SEP);
            if (nextSep != std::string_view::npos) {
                rest = rest.substr(0, nextSep);
            }
            // remove_suffix on an empty view is undefined, and the rest is empty when the
            // parameter ends right after its opening quote.
            if (!rest.empty()) {
                rest.remove_suffix(1);  // the closing quote
            }
            params.insert_or_assign(std::string(param.substr(0, eq)), std::string(rest));
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        start = semicolon + 1;
    }
    return params;
}

// Splits at the first colon only, so a value may hold more of them: "X-Time: 10:30" gives X-Time
// -> 10:30. A line without a colon is ignored.
void FormDataParser::parseFileHeaders(std::string_view line, std::map<std::string, std::string>& headers) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    headers.insert_or_assign(std::string(util::trimView(line.substr(0, colon))),
                             std::string(util::trimView(line.substr(colon + 1))));
}

}  // namespace base::common::http
