// Query attributes and address assembly.

#include <climits>

#include <curl/curl.h>

#include "NetWork/Http.h"

namespace Http {

URL::AttribMap::AttribMap(std::initializer_list<value_type> pairs) {
    for (const value_type& pair : pairs) {
        emplace(pair.first, pair.second);  // an existing key is kept: the first pair wins
    }
}

const std::string URL::AttribMap::ToString() const {
    std::string query;
    bool first = true;
    for (const auto& [key, value] : *this) {
        if (!first) {
            query += '&';
        }
        first = false;
        query += key;
        query += '=';
        query += value;
    }
    return query;
}

URL::URL() = default;

URL::URL(const std::string& completeText) : text(completeText) {}

URL::URL(const std::string& hostText, const std::string& pathText, const AttribMap& attribs)
    : scheme("http"), host(hostText), path(pathText), attribMap(attribs) {}

URL::URL(const URL& other) = default;

URL& URL::operator=(const URL& other) {
    if (this != &other) {
        scheme = other.scheme;
        host = other.host;
        path = other.path;
        attribMap = other.attribMap;
        text = other.text;
    }
    return *this;
}

URL::~URL() = default;

bool URL::operator==(const URL& other) const {
    return scheme == other.scheme && host == other.host && path == other.path && text == other.text &&
           attribMap == other.attribMap;
}

const std::string& URL::ToString() const {
    return text;
}

const URL::AttribMap& URL::GetAttribMap() const {
    return attribMap;
}

void URL::Escape(void* curl) {
    if (!text.empty()) {
        return;  // a complete address, or already assembled: never encoded twice
    }
    std::string assembled;
    assembled.reserve(5 * (host.size() + path.size()));
    assembled += scheme;
    assembled += "://";
    assembled += host;
    assembled += path;
    assembled += '?';
    for (const auto& [key, value] : attribMap) {
        if (value.size() > static_cast<std::size_t>(INT_MAX)) {
            return;
        }
        char* encoded =
            curl_easy_escape(static_cast<CURL*>(curl), value.data(), static_cast<int>(value.size()));
        if (encoded == nullptr) {
            return;  // leave the address empty: the transfer then fails rather than go astray
        }
        assembled += key;
        assembled += '=';
        assembled += encoded;
        curl_free(encoded);
        assembled += '&';
    }
    assembled.pop_back();  // the last "&", or the "?" when there are no attributes
    text = std::move(assembled);
}

}  // namespace Http
