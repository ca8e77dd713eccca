// Login, welcome text, echo, prompt, exit, session limit, paging and confirmations.
#include <gtest/gtest.h>

#include "tests/sim/SimFixture.h"

namespace tavso::test {
namespace {

using namespace tavso::sim;

// login() has already read the welcome text up to the first prompt; these checks cover its start,
// the serial line and the model and version lines.
TEST_F(SimTest, WelcomeTextThenPromptAndEcho) {
    auto c = login();
    // rfind from position 0 can only match at the start, so it returns 0 exactly when the welcome
    // begins with this text.
    EXPECT_EQ(
        welcome.rfind("WARNING: You have accessed a system operated by Example Corp. Unauthorized access is "
                      "prohibited.\r\n\r\nSystem Name     : Huawei.Storage\r\n",
                      0),
        0u)
        << welcome;
    EXPECT_NE(welcome.find("\r\nSN              : 2102351234ABCD000001\r\n"), std::string::npos);
    // Location ends with no value, and the Time value is left out of the match because it changes.
    EXPECT_NE(welcome.find("\r\nLocation        :\r\nProduct Model   : 5500 V3\r\n"
                           "Product Version : V300R006C00\r\nTime            : "),
              std::string::npos);
    std::string reply = c->command("change cli more_enabled=no");
    // The raw reply is the echoed line, CRLF, the result and the prompt, which has no line end
    // after it.
    EXPECT_EQ(reply, "change cli more_enabled=no\r\nCommand executed successfully.\r\nadmin:/>");
    EXPECT_EQ(c->command(""), "\r\nadmin:/>");
    c->send("exit\n");
    // exit is sent without command() because no prompt follows; readToEnd reads until the server
    // closes the channel.
    EXPECT_EQ(c->readToEnd(), "exit\r\ncli exit.\r\n");
    EXPECT_TRUE(c->closed());
    // The empty line is absent: the transcript keeps only lines that carried a command.
    EXPECT_EQ(array.transcript().commands(),
              (std::vector<std::string>{"change cli more_enabled=no", "exit"}));
}

TEST_F(SimTest, WrongPasswordIsRefused) {
    SshTestClient c;
    EXPECT_FALSE(c.open(array.cliPort(), "admin", "wrong"));
}

TEST(SimKbdint, KeyboardInteractiveWithTheConfiguredPrompt) {
    for (const char* prompt : {"password: ", "Password:"}) {
        SimArrayOptions o;
        o.cli.keyboardInteractive = true;
        o.cli.kbdintPrompt = prompt;
        SimArray array(o);
        ASSERT_TRUE(array.start());
        SshTestClient c;
        ASSERT_TRUE(c.open(array.cliPort(), "admin", kPassword, true));
        EXPECT_EQ(c.kbdintPrompt(), prompt);
        SshTestClient byPassword;
        // With keyboard-interactive configured, a password login to the same array is refused.
        EXPECT_FALSE(byPassword.open(array.cliPort(), "admin", kPassword, false));
    }
}

TEST_F(SimTest, GarbageOverlongAndBinaryLinesGetAnErrorAndTheSessionGoesOn) {
    auto c = login();
    const std::string invalid =
        "Error: Invalid command.\r\nSuggestion: Enter a correct command. Enter \"help\" to view the command "
        "list.\r\n";
    EXPECT_EQ(body(c->command("frobnicate the array")), invalid);
    // A 70000-byte line and a 12-byte line holding control and high bytes get the same reply as
    // unknown words, and the session stays usable.
    EXPECT_EQ(body(c->command(std::string(70000, 'x'))), invalid);
    EXPECT_EQ(body(c->command(std::string("show \x01\x02\xff lun", 12))), invalid);
    // A known command with a bad value, an unknown key or a missing required key names the
    // parameter in its error.
    EXPECT_EQ(body(c->command("show lun general lun_id=abc")),
              "Error: Invalid parameter: lun_id.\r\nSuggestion: Enter a correct parameter.\r\n");
    EXPECT_EQ(body(c->command("show lun general bogus=1")),
              "Error: Invalid parameter: bogus.\r\nSuggestion: Enter a correct parameter.\r\n");
    EXPECT_EQ(body(c->command("create lun name=a pool_id=0 capacity=1GB owner_controller=0A")),
              "Error: Invalid parameter: lun_type.\r\nSuggestion: Enter a correct parameter.\r\n");
    // The first 36 characters are the first property line: two spaces of indent, the label, the
    // value and CRLF.
    EXPECT_EQ(body(c->command("show system general")).substr(0, 36),
              "  System Name     : Huawei.Storage\r\n");
}

TEST_F(SimTest, PagingStopsEveryTwentyLinesUntilASpace) {
    // 25 LUNs make the table longer than one page.
    for (int i = 0; i < 25; ++i) {
        array.model().addLun("lun" + std::to_string(i), kSectorsPerGb);
    }
    auto c = login();
    c->send("show lun general\n");
    std::string first = c->readUntil("--More--");
    // echo, empty line, header, dashes and 17 rows make 20 lines of the reply
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 21) << first;
    c->send(" ");
    std::string rest = c->readUntil("admin:/>");
    // 25 rows less the 17 on the first page leave 8 row lines; the prompt ends with no newline.
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 8) << rest;
    EXPECT_EQ(rest.find("--More--"), std::string::npos);
    c->command("change cli more_enabled=no");
    EXPECT_EQ(c->command("show lun general").find("--More--"), std::string::npos);
}

TEST_F(SimTest, ConfirmationFormsAndCancel) {
    uint32_t lun = array.model().addLun("lun_a", kSectorsPerGb);
    auto c = login();
    // The delete asks twice, a warning first and then the second question; answering n to the
    // second cancels it and the LUN stays.
    c->send("delete lun lun_id_list=" + std::to_string(lun) + "\n");
    EXPECT_NE(c->readUntil("Have you read warning message carefully?(y/n)").find("WARNING: "),
              std::string::npos);
    c->send("y\n");
    EXPECT_EQ(c->readUntil("Are you sure you really want to perform the operation?(y/n)"),
              "y\r\n"
              "Are you sure you really want to perform the operation?(y/n)");
    c->send("n\n");
    EXPECT_EQ(c->readUntil("admin:/>"), "n\r\nCommand canceled.\r\nadmin:/>");
    EXPECT_EQ(array.model().copy().luns.size(), 1u);

    // The trailing spaces are accepted, and the stored operating system is "Linux" without them.
    c->send("create host name=h1 operating_system=Linux   \n");
    EXPECT_NE(c->readUntil("Do you wish to continue?(y/n)").find("CAUTION: "), std::string::npos);
    c->send("y\n");
    EXPECT_EQ(c->readUntil("admin:/>"), "y\r\nCommand executed successfully.\r\nadmin:/>");
    // The first host created gets ID 1.
    EXPECT_EQ(array.model().copy().hosts.at(1).operatingSystem, "Linux");

    // With silent mode on, the same delete runs with no question asked.
    c->command("change cli silent_enabled=yes");
    EXPECT_EQ(body(c->command("delete lun lun_id_list=" + std::to_string(lun))),
              "Command executed successfully.\r\n");
    EXPECT_TRUE(array.model().copy().luns.empty());
    auto entries = array.transcript().entries();
    ASSERT_GE(entries.size(), 4u);
    // Confirmation answers are kept in the transcript as entries of their own: the delete line,
    // the "y" marked as an answer, then the "n".
    EXPECT_TRUE(entries[1].answer);
    EXPECT_EQ(entries[2].line, "n");
}

TEST_F(SimTest, SessionLimitAnswersTooManyUsers) {
    // The fixture's array is stopped, and a separate array allowing one session is started
    // instead.
    array.stop();
    SimArrayOptions o;
    o.cli.sessionLimit = 1;
    SimArray limited(o);
    ASSERT_TRUE(limited.start());
    SshTestClient first;
    ASSERT_TRUE(first.open(limited.cliPort(), "admin", kPassword));
    // Reading to the prompt makes sure the first session holds the only slot before the second
    // connects.
    first.readUntil("admin:/>");
    SshTestClient second;
    // The SSH login itself succeeds; the refusal comes as shell text, and then the channel closes.
    ASSERT_TRUE(second.open(limited.cliPort(), "admin", kPassword));
    EXPECT_EQ(second.readToEnd(), "Too many users have logged in. Please try again later.\r\n");
}

TEST(SimIdle, IdleSessionClosesOnTheArraysClock) {
    tavso::FakeClock clock;
    SimArrayOptions o;
    // The idle limit is measured on this fake clock, so idle time passes only through advance().
    o.clock = &clock;
    o.cli.idleTimeoutMs = 60000;
    SimArray array(o);
    ASSERT_TRUE(array.start());
    SshTestClient c;
    ASSERT_TRUE(c.open(array.cliPort(), "admin", kPassword));
    c.readUntil("admin:/>");
    clock.advance(59000);
    // At 59000 ms the session is still short of the 60000 ms limit and answers; the next advance
    // reaches the limit even counted from this command.
    EXPECT_NE(c.command("show system general").find("SN"), std::string::npos);
    clock.advance(60000);
    // A time-out close prints only "cli exit.", with no echo in front of it.
    EXPECT_EQ(c.readToEnd(), "cli exit.\r\n");
}

}  // namespace
}  // namespace tavso::test
