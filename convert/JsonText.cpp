// JSON parsing with a depth limit and duplicate keys refused, through the
// parser's callback: it sees every object, array and key as they are read.
#include "convert/JsonText.h"

#include <set>
#include <vector>

namespace zentrel {

namespace {

using Json = nlohmann::ordered_json;

// Thrown from the callback to end the parse at once.
struct Refused {
  std::string reason;
};

// The keys of the objects being read, innermost last.
class OpenObjects {
 public:
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // depth counts the values around the one that starts.
        if (depth >= kDeepestJson) {
          throw Refused{"it is nested more than " + std::to_string(kDeepestJson) +
                        " levels deep, deeper than any file of this program"};
        }
        if (event == Json::parse_event_t::object_start) objects_.push_back({});
        break;
      case Json::parse_event_t::key: {
        Object& object = objects_.back();
        object.last = parsed.get<std::string>();
        if (!object.keys.insert(object.last).second) throw Refused{"'" + Path() + "' appears twice"};
        break;
      }
      case Json::parse_event_t::object_end:
        objects_.pop_back();
        break;
      case Json::parse_event_t::array_end:
      case Json::parse_event_t::value:
        break;
    }
    return true;
  }

 private:
  struct Object {
    std::set<std::string> keys;
    std::string last;
  };

  std::string Path() const {
    std::string path;
    for (const Object& object : objects_) path += (path.empty() ? "" : ".") + object.last;
    return path;
  }

  std::vector<Object> objects_;
};

}  // namespace

std::optional<Json> ParseJsonText(std::string_view text, const std::string& what, std::string& error) {
  OpenObjects objects;
  try {
    return Json::parse(text.begin(), text.end(),
                       [&objects](int depth, Json::parse_event_t event, Json& parsed) {
                         return objects(depth, event, parsed);
                       });
  } catch (const Refused& refused) {
    error = "not a usable " + what + ": " + refused.reason;
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 1: ..." without its tag.
    std::string message = e.what();
    const std::size_t tag = message.find("] ");
    if (tag != std::string::npos) message.erase(0, tag + 2);
    error = "not a JSON " + what + ": " + message;
  }
  return std::nullopt;
}

}  // namespace zentrel
