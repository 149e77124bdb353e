// Body buffers, responses, form fields and the ownership of user data.

#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include <NetWork/Http.h>

#include "tests/network/RecordingAction.h"

namespace {

using nimbus::test::NewTag;
using nimbus::test::Tag;

TEST(MemoryTest, FreshBuffersAreEmptyButHaveABlock) {
    Http::Memory memory;
    Http::Response response;
    EXPECT_EQ(memory.Size(), 0u);
    EXPECT_NE(memory.MemoryAddr(), nullptr);
    EXPECT_EQ(response.Size(), 0u);
    EXPECT_NE(response.MemoryAddr(), nullptr);
    EXPECT_EQ(response.CurlCode(), CURLE_OK);
    EXPECT_EQ(response.Curl(), nullptr);
    EXPECT_EQ(response.Dltotal(), 0);
}

Http::Response ResponseWithBody(const char* body) {
    Http::Response response;
    const std::size_t length = std::strlen(body);
    char* block = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(block, body, length + 1);
    std::free(response.MemoryAddr());
    response.MemoryAddr(block);
    response.Size(static_cast<std::uint32_t>(length));
    response.CurlCode(CURLE_COULDNT_CONNECT);
    return response;
}

TEST(MemoryTest, CopiesOwnTheirBlockAndCompareByIdentity) {
    Http::Response original = ResponseWithBody("hello");
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    Http::Response copy(original);
    EXPECT_NE(copy.MemoryAddr(), original.MemoryAddr());
    EXPECT_EQ(std::string(copy.MemoryAddr(), copy.Size()), "hello");
    EXPECT_EQ(copy.CurlCode(), CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(copy == original) << "equal bytes in different blocks are not equal";
    EXPECT_TRUE(original == original);

    Http::Response empty;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    Http::Response emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Size(), 0u);
    EXPECT_NE(emptyCopy.MemoryAddr(), nullptr);
}

TEST(MemoryTest, MovingTakesTheBlockAndLeavesNothingBehind) {
    Http::Response original = ResponseWithBody("body");
    char* block = original.MemoryAddr();
    Http::Response moved(std::move(original));
    EXPECT_EQ(moved.MemoryAddr(), block);
    EXPECT_EQ(moved.Size(), 4u);
    EXPECT_EQ(original.MemoryAddr(), nullptr);  // NOLINT: reading a moved-from object on purpose
    EXPECT_EQ(original.Size(), 0u);

    Http::Response assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.MemoryAddr(), block);
    Http::Response copied;
    copied = assigned;
    EXPECT_EQ(std::string(copied.MemoryAddr(), copied.Size()), "body");
}

TEST(UploadedDataTest, FieldsCompareAndCopy) {
    Http::UploadedData text(Http::UploadedData::TEXT, "key", "value");
    Http::UploadedData copy(text);
    EXPECT_TRUE(copy == text);
    copy.Field(Http::UploadedData::FILE);
    EXPECT_FALSE(copy == text);
    Http::UploadedData fresh;
    EXPECT_EQ(fresh.Field(), Http::UploadedData::TEXT);
    EXPECT_EQ(fresh.Key(), "");
    fresh = text;
    EXPECT_EQ(fresh.Value(), "value");
}

// User data must be released exactly once: ASan reports a double release or a leak, and a
// read through a released pointer.
TEST(RequestOwnershipTest, CopiesShareTheUserDataWhichIsReleasedOnce) {
    auto* copy = new Http::Request(Http::URL("http://h/"), NewTag("shared"));
    {
        Http::Request original(*copy);
        EXPECT_TRUE(original == *copy);
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
        Http::Request second(original);
        Http::Request assigned(Http::URL(""), nullptr);
        assigned = second;
        EXPECT_EQ(assigned.UserData(), copy->UserData());
    }
    // The copy outlived the original and still holds live data.
    EXPECT_STREQ(static_cast<Tag*>(copy->UserData())->name, "shared");
    delete copy;
}

TEST(RequestOwnershipTest, MovedFromRequestsReleaseNothing) {
    Http::Request source(Http::URL("http://h/"), {{Http::UploadedData::TEXT, "k", "v"}}, NewTag("moved"));
    EXPECT_EQ(source.Type(), Http::Request::POST);
    Http::Request target(std::move(source));
    EXPECT_EQ(source.UserData(), nullptr);  // NOLINT: reading a moved-from object on purpose
    EXPECT_TRUE(source.Uploadeddatas().empty());
    EXPECT_EQ(target.Uploadeddatas().size(), 1u);
    EXPECT_STREQ(static_cast<Tag*>(target.UserData())->name, "moved");

    Http::Request assigned(Http::URL(""), nullptr);
    assigned = std::move(target);
    EXPECT_STREQ(static_cast<Tag*>(assigned.UserData())->name, "moved");
}

TEST(RequestOwnershipTest, ReplacingTheUserDataHandsTheOldPointerBack) {
    Tag* old = NewTag("old");
    Http::Request request(Http::URL("http://h/"), old);
    Http::Request copy(request);
    request.UserData(NewTag("new"));
    // Neither the request nor its copy releases `old` any more: it is ours again.
    EXPECT_EQ(copy.UserData(), old);
    ::operator delete(old);

    Http::Request empty(Http::URL("http://h/"), nullptr);
    EXPECT_TRUE(empty.Unhandled());
    EXPECT_EQ(empty.Type(), Http::Request::GET);
    empty.Unhandled(false);
    EXPECT_FALSE(empty.Unhandled());
}

}  // namespace
