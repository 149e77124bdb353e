#pragma once
// Result codes of one recognition besides 0 (recognised) and an engine's own positive codes.
// Transport failures have a range of their own, so no libcurl error number can be taken for
// one of the other codes.

namespace nimbus {

// The picture cannot be used: not a readable BMP, PNG or JPEG, or too small or too large.
constexpr int kImageUnusable = -1;
// The OCR service answered with something that is no reply object: an HTML error page, a
// body cut off mid-way, an empty body.
constexpr int kUnreadableReply = -2;

// The OCR service could not be reached: -1000 minus libcurl's error number.
constexpr int kTransportFailureBase = -1000;
constexpr int TransportFailureCode(int curlError) {
    return kTransportFailureBase - curlError;
}
constexpr bool IsTransportFailure(int code) {
    return code < kTransportFailureBase && code > 2 * kTransportFailureBase;
}
constexpr int CurlErrorOf(int transportFailure) {
    return kTransportFailureBase - transportFailure;
}

}  // namespace nimbus
