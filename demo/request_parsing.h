// Pure functions that take apart what a client sends: credentials, paths and escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo::demo {

// Decodes standard base64 (padding optional). Returns nothing for characters outside the
// alphabet or a truncated final group.
std::optional<std::string> DecodeBase64(std::string_view text);

// Replaces every %XX escape by its byte. A '%' not followed by two hex digits stays as it is;
// '+' stays a plus sign because these are paths, not form data.
std::string DecodePercentEscapes(std::string_view text);

struct Credentials {
    std::string user;
    std::string password;
};

// Reads an "Authorization: Basic <base64 of user:password>" header value. The password is
// everything after the first ':', so it may itself contain colons.
std::optional<Credentials> ParseBasicAuthorization(std::string_view headerValue);

// The path part of a request target, exactly as sent (still percent-encoded).
std::string_view PathOfTarget(std::string_view target);

struct Route {
    enum class Kind { TaskList, TaskReport };
    Kind kind = Kind::TaskList;
    std::string taskId;  // decoded; only for TaskReport
};

// Recognises <prefix>/site/task/list.xml and <prefix>/site/task/<id>/report.xml in a raw path.
// The id is taken from the raw path before decoding, so an id holding an encoded '/' works.
std::optional<Route> MatchRoute(std::string_view rawPath, std::string_view prefix);

}  // namespace zarvo::demo
