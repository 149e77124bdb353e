#include "service/Statistics.h"

#include "account/User.h"
#include "service/ServiceAddress.h"

namespace nimbus::service {

namespace {
void SendStatistics(const char* type, Http::URL::AttribMap own) {
    own.insert({"class", "System"});
    own.insert({"type", type});
    own.insert({"user_id", User::GetInstance()->GetUid()});
    SubmitServiceRequest(own, nullptr);
}
}  // namespace

void SendOpenStatistics() {
    SendStatistics("OpenStatistics", {});
}

void SendLoginStatistics() {
    SendStatistics("LoginStatistics", {});
}

void SendConvertStatistics(const std::string& cnvType) {
    SendStatistics("ConvertStatistics", {{"cnv_type", cnvType}});
}

}  // namespace nimbus::service
