/*
 * Checks the device identifier helpers. A six-byte address is formatted as upper-case hex pairs
 * joined by colons. Its MD5 text must match the system md5sum. Absent or empty text gives no
 * digest, and an unknown or loopback interface gives no address. The global identifier is the
 * digest of the found address and stays the same across calls.
 */
#include "storage/DeviceIdentifier.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

namespace tamblin::storage {
namespace {

TEST(DeviceIdentifier, IsTheMd5TextOfExactlyTheAddress)
{
    const std::string address = formatHardwareAddress({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    EXPECT_EQ(address, "00:1A:2B:3C:4D:5E");

    // The system's md5sum of the same 17 characters, no newline.
    test::TempDir dir;
    // printf %s passes the 17 characters with no trailing newline, and cut keeps only the 32 hex
    // digits before md5sum's file-name column.
    ASSERT_EQ(test::runShell("printf %s '" + address + "' | md5sum | cut -c1-32 > '" + dir.file("md5") + "'"), 0);
    const std::string expected = test::readFile(dir.file("md5")).substr(0, 32);
    EXPECT_EQ(stringFromMD5(address), expected);
    EXPECT_TRUE(std::regex_match(expected, std::regex("[0-9a-f]{32}")));
}

TEST(DeviceIdentifier, AbsentOrEmptyTextHasNoDigest)
{
    EXPECT_FALSE(stringFromMD5(std::nullopt).has_value());
    EXPECT_FALSE(stringFromMD5(std::string()).has_value());
}

TEST(DeviceIdentifier, UnknownInterfaceGivesNoAddress)
{
    EXPECT_FALSE(macaddressOf("tamblin-none0").has_value());
    EXPECT_FALSE(macaddressOf("lo").has_value()); // loopback has no hardware address
}

TEST(DeviceIdentifier, FoundAddressIsWellFormedAndStable)
{
    const auto address = macaddress();
    if (!address) {
        // Machines without a hardware interface skip the test, since there is nothing to compare.
        GTEST_SKIP() << "this machine has no interface with a hardware address";
    }
    EXPECT_TRUE(std::regex_match(*address, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}"))) << *address;
    // The identifier must be exactly the digest of the address that macaddress() finds.
    EXPECT_EQ(uniqueGlobalDeviceIdentifier(), stringFromMD5(address));
    EXPECT_EQ(uniqueGlobalDeviceIdentifier(), uniqueGlobalDeviceIdentifier());
}

} // namespace
} // namespace tamblin::storage
