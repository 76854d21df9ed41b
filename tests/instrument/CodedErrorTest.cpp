/*
 * Tests for coded errors. The automation result is 0x80040200 plus the code, so 300 gives
 * 0x8004032C. A raised abort error is caught as std::exception yet keeps its message and code, a
 * plain abort error has code 0, and a conversion error is not a coded error.
 */
#include "instrument/CodedError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(CodedError, AutomationResultCarriesTheCodeAboveTheBase) {
    const struct {
        int code;
        std::uint32_t expected;
    } cases[] = {
        {206, 0x800402CEu}, {0, 0x80040200u},   {205, 0x800402CDu},
        {224, 0x800402E0u}, {300, 0x8004032Cu}, {114, 0x80040272u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutomationErrorResult(c.code), c.expected) << "code " << c.code;
}

// Catching by std::exception and casting down checks that the code survives being caught as the
// base type.
TEST(CodedError, RaisedErrorKeepsMessageAndCode) {
    try {
        throw CreateAbortErrorWithCode("Invalid sweep type specifier", 206);
    } catch (const std::exception& e) { // callers may catch it as any exception
        const auto* coded = dynamic_cast<const ECodedError*>(&e);
        ASSERT_NE(coded, nullptr);
        EXPECT_STREQ(e.what(), "Invalid sweep type specifier");
        EXPECT_EQ(coded->Code(), 206);
    }
    test::ExpectCodedError([] { throw CreateAbortError("Invalid argument in method Calibrate"); }, 0,
                           "Invalid argument in method Calibrate");
}

TEST(CodedError, ConversionErrorIsNotACodedError) {
    try {
        throw EConvertError("'x' is not a valid floating point value");
    } catch (const ECodedError&) {
        FAIL() << "a conversion error was taken for a coded error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid floating point value");
    }
}

} // namespace
} // namespace zorvat
