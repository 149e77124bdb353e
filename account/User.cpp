#include "account/User.h"

#include <json/reader.h>
#include <json/writer.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/FileUtil.h"
#include "platform/Folders.h"
#include "platform/StringUtil.h"
#include "platform/VersionInfo.h"

namespace nimbus {

namespace fs = std::filesystem;

namespace {

// The record holds the login key: readable and writable by the user only, and replaced
// whole, so a crash or a full disk never leaves a truncated record.
bool WritePrivateFile(const fs::path& file, const std::string& content) {
    return platform::ReplaceFileAtomically(file, content, 0600, platform::FileMode::Exactly);
}

}  // namespace

std::string JsonText(const Json::Value& value) {
    if (value.isString()) {
        return value.asString();
    }
    if (value.isBool()) {
        return value.asBool() ? "true" : "false";
    }
    if (value.isUInt64()) {
        return std::to_string(value.asUInt64());
    }
    if (value.isInt64()) {
        return std::to_string(value.asInt64());
    }
    if (value.isDouble()) {
        std::ostringstream text;
        text << value.asDouble();
        return text.str();
    }
    return "";
}

std::shared_ptr<User> User::GetInstance() {
    static const std::shared_ptr<User> instance = std::make_shared<User>(ResolveDataFolder());
    return instance;
}

User::User(fs::path dataFolder) : dataFolder_(std::move(dataFolder)), userDataPath_(dataFolder_ / "Udata") {
    ReadLocalUserData();
}

fs::path User::ResolveDataFolder() {
    auto version = CVersionInfoHelp::GetInstance();
    fs::path base = platform::DocumentsFolder();
    if (base.empty()) {
        base = platform::HomeFolder();
    }
    fs::path folder = base / WideToUtf8(version->internalName) / WideToUtf8(version->originalFilename);
    CreateDirectoryTree(folder);
    return folder;
}

fs::path User::GetDataFolder() const {
    return dataFolder_;
}

fs::path User::GetUserDataPath() const {
    return userDataPath_;
}

void User::ReadLocalUserData() {
    std::lock_guard lock(mutex_);
    std::ifstream in(userDataPath_, std::ios::binary);
    if (!in) {
        return;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string content = buffer.str();
    in.close();
    if (content.empty()) {
        return;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    bool ok = false;
    try {
        // The reader throws rather than fails on some inputs (nesting past its stack limit).
        ok = reader->parse(content.data(), content.data() + content.size(), &parsed, &errors);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || !parsed.isObject()) {
        // An unreadable record is emptied: the user starts logged out.
        WritePrivateFile(userDataPath_, "");
        data_ = Json::Value();
        return;
    }
    data_ = parsed;
}

void User::SaveLocalUserData() {
    std::lock_guard lock(mutex_);
    Json::StreamWriterBuilder builder;
    WritePrivateFile(userDataPath_, Json::writeString(builder, data_));
}

std::string User::GetValue(const std::string& name) const {
    std::lock_guard lock(mutex_);
    if (!data_.isObject() || !data_.isMember(name)) {
        return "";
    }
    return JsonText(data_[name]);
}

void User::SetValue(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    if (!data_.isObject()) {
        data_ = Json::Value(Json::objectValue);
    }
    data_[name] = value;
    SaveLocalUserData();
}

void User::ClearUserData() {
    std::lock_guard lock(mutex_);
    if (data_.isObject()) {
        data_.clear();
    }
    SaveLocalUserData();
}

bool User::NeedsLogin() const {
    std::lock_guard lock(mutex_);
    return bindingPhone_ ? GetValue("phone").empty() : GetValue("openkey").empty();
}

bool User::OpenKeyDiffers(const std::string& openKey) const {
    return GetValue("openkey") != openKey;
}

void User::ApplyUserInfo(const Json::Value& result) {
    std::lock_guard lock(mutex_);
    if (data_.isObject()) {
        data_.clear();
    }
    const Json::Value empty;
    auto member = [&](const char* name) -> const Json::Value& {
        return result.isObject() && result.isMember(name) ? result[name] : empty;
    };
    SetUid(JsonText(member("uid")));
    SetUserName(Utf8ToAnsi(JsonText(member("username"))));
    SetOpenKey(JsonText(member("open_key")));
    SetOpenId(member("open_id").isNull() ? "" : JsonText(member("open_id")));
    SetValue("phone", JsonText(member("phone")));
}

void User::ApplyServiceConfig(const Json::Value& result) {
    std::lock_guard lock(mutex_);
    const Json::Value flag = result.isObject() ? result.get("binding_phone", Json::Value()) : Json::Value();
    if (flag.isBool()) {
        bindingPhone_ = flag.asBool();
    } else if (flag.isNumeric()) {
        bindingPhone_ = flag.asDouble() != 0;
    } else {
        bindingPhone_ = false;
    }
}

bool User::BindingPhone() const {
    std::lock_guard lock(mutex_);
    return bindingPhone_;
}

void User::SetUserName(const std::string& ansiName) {
    SetValue("username", AnsiToUtf8(ansiName));
}

std::string User::GetUserName() const {
    return Utf8ToAnsi(GetValue("username"));
}

void User::SetNickPath(const std::string& ansiPath) {
    SetValue("nickpath", AnsiToUtf8(ansiPath));
}

std::string User::GetNickPath() const {
    return Utf8ToAnsi(GetValue("nickpath"));
}

}  // namespace nimbus
