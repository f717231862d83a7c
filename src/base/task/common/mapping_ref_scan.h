#pragma once
// Hand scanners for the reference patterns that the mapping rules run over every string of an interface.
// A scanner gives the matches the regular expression gives (all matches, left to right, each search
// starting where the last match ended) at a small part of the engine's cost. A text that it might read
// otherwise than the engine does is left to the engine: one with a byte above 0x7F (the engine works on
// UTF-8 characters and treats invalid sequences apart), one longer than MAX_TEXT (the engine's match limit
// could end its search), and for a pattern with "." one holding a line break.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::task::common {

class MappingRefScan {
  public:
    static constexpr std::size_t MAX_TEXT = 4096;

    // One match: its byte range in the text and that of capture group 1 (both 0 when the pattern has none).
    struct Match {
        std::size_t begin;
        std::size_t end;
        std::size_t groupBegin;
        std::size_t groupEnd;
    };

    // The scanner of a pattern of a shape it knows, else nothing:
    //  - "\$\{" L "[^\s]+?\}" and "\$\{" L "[^\s\/]+?\}", the class optionally in a group, L letters, digits,
    //    "_" and "/" (also written "\/");
    //  - MappingCheckCommon::STATEMENTS_REGEX and MappingCheckCommon::PROCESSING_FLOW_REGEX as they stand.
    static std::optional<MappingRefScan> forPattern(std::string_view pattern);

    // Appends every match of text; false, with out unchanged, for a text left to the engine.
    bool scan(std::string_view text, std::vector<Match>& out) const;
    // The number of capture groups of the pattern (0 or 1).
    std::size_t groupCount() const { return hasGroup_ ? 1 : 0; }
    // The text every match starts with.
    const std::string& lead() const { return lead_; }

  private:
    enum class Shape { lazyReference, statement, flow };

    MappingRefScan(Shape shape, std::string lead, bool noSlash, bool hasGroup);

    void scanLazyReference(std::string_view text, std::vector<Match>& out) const;
    void scanStatement(std::string_view text, std::vector<Match>& out) const;
    void scanFlow(std::string_view text, std::vector<Match>& out) const;

    Shape shape_;
    std::string lead_;
    // The class also excludes "/".
    bool noSlash_;
    bool hasGroup_;
};

}  // namespace base::task::common
