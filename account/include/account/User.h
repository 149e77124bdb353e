#pragma once
// The logged-in account: kept in memory and mirrored in the JSON file "Udata" in the user's
// data folder, so a login survives a restart. One recursive mutex guards every operation.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Json.h"

namespace nimbus {

class User {
public:
    static std::shared_ptr<User> GetInstance();

    // A record kept in the given folder (the process-wide one uses ResolveDataFolder()).
    explicit User(std::filesystem::path dataFolder);
    virtual ~User() = default;
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // The documents folder + InternalName + OriginalFilename, created if missing.
    static std::filesystem::path ResolveDataFolder();

    std::filesystem::path GetDataFolder() const;
    std::filesystem::path GetUserDataPath() const;

    void SaveLocalUserData();
    std::string GetValue(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);
    void ClearUserData();

    bool NeedsLogin() const;
    bool OpenKeyDiffers(const std::string& openKey) const;
    void ApplyUserInfo(const Json::Value& result);
    void ApplyServiceConfig(const Json::Value& result);
    bool BindingPhone() const;

    void SetUid(const std::string& uid) { SetValue("uid", uid); }
    std::string GetUid() const { return GetValue("uid"); }
    void SetUserName(const std::string& ansiName);
    std::string GetUserName() const;
    void SetOpenKey(const std::string& key) { SetValue("openkey", key); }
    std::string GetOpenKey() const { return GetValue("openkey"); }
    void SetOpenId(const std::string& id) { SetValue("openid", id); }
    void SetNickPath(const std::string& ansiPath);
    std::string GetNickPath() const;

private:
    void ReadLocalUserData();

    mutable std::recursive_mutex mutex_;
    Json::Value data_;
    std::filesystem::path dataFolder_;
    std::filesystem::path userDataPath_;
    bool bindingPhone_ = true;
};

}  // namespace nimbus
