// What the game's neighbouring services promise their callers before their
// own subsystems are built: the online address parser, the loading screen's
// steps, the lobby's start and the console's messages.
#include <gtest/gtest.h>

#include "game/frontend/frontend.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/ui/console.h"
#include "support/interface_host.h"
#include "support/report_capture.h"

namespace {

// A text counts only as four dotted numbers, a colon and a port. The address packs the first
// number into the highest byte: 192, 168, 1 and 20 are C0, A8, 01 and 14, giving 0xC0A80114. Port
// 0 is accepted, but a missing port is not.
TEST(TarnParseAddress, ReadsFourNumbersAndAPort) {
    struct Case {
        const char* text;
        int ok;
        uint32_t address;
        uint16_t port;
    } cases[] = {
        {"192.168.1.20:4017", 1, 0xC0A80114u, 4017},
        {"10.0.0.1:0", 1, 0x0A000001u, 0},
        {"1.2.3:4017", 0, 0, 0},
        {"1.2.3.4", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
        {"a.b.c.d:1", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start non-zero, so a refused text passes only if the parser itself writes 0
        // to them.
        uint32_t address = 123;
        uint16_t port = 7;
        EXPECT_EQ(tarn_ParseAddress(c.text, &address, &port), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(address, c.address) << (c.text ? c.text : "(null)");
        EXPECT_EQ(port, c.port) << (c.text ? c.text : "(null)");
    }
    // Only the first 63 characters are read, and a port beyond 16 bits is refused.
    std::string longText = "1.2.3.4:" + std::string(70, '5');
    uint32_t address;
    uint16_t port;
    EXPECT_EQ(tarn_ParseAddress(longText.c_str(), &address, &port), 0);
    EXPECT_EQ(address, 0u);
    // The text is 8 + 55 + 2 = 65 characters, so the cut at 63 drops the closing "80" and leaves
    // 55 zeros as the port.
    std::string padded = "1.2.3.4:" + std::string(55, '0') + "80";
    EXPECT_EQ(tarn_ParseAddress(padded.c_str(), &address, &port), 0) << "a part of more than 5 digits";
}

TEST(FrontEndLoading, AStepIsMarkedOnceAndZeroAdvances) {
    frontend_Init();
    frontend_SetLoadingStep(5);
    EXPECT_EQ(frontend_GetData()->loadingStep, 1) << "no loading screen: every call advances by one";
    frontend_ShowLoadingScreen(1);
    frontend_SetLoadingStep(5);
    EXPECT_EQ(frontend_GetData()->loadingStep, 5);
    // Zero means one further than the last step, here 5 to 6. A number above the current step is
    // taken as it is, so 6 may jump to 40.
    frontend_SetLoadingStep(0);
    EXPECT_EQ(frontend_GetData()->loadingStep, 6);
    frontend_SetLoadingStep(5);
    EXPECT_EQ(frontend_GetData()->loadingStep, 6) << "a step already reached does nothing";
    frontend_SetLoadingStep(40);
    EXPECT_EQ(frontend_GetData()->loadingStep, 40);
    frontend_ShowLoadingScreen(0);
    frontend_Shutdown();
}

TEST(FrontEndNames, MissionTypesFallBackToTheirDefaults) {
    EXPECT_STRNE(frontend_GetMissionTypeName(0), frontend_GetMissionTypeName(1));
    EXPECT_STREQ(frontend_GetMissionTypeName(7), frontend_GetMissionTypeName(-1));
}

TEST(LobbyStart, RequestsTheLoadingState) {
    // The host is reset before and after, so a requested state neither comes in from another test
    // nor leaks into the next.
    testsupport::ResetInterfaceHost();
    testsupport::ReportCapture reports;
    lobby_StartLoading();
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADMISSION);
    testsupport::ResetInterfaceHost();
}

TEST(ConsoleMessages, AMissingTextIdSaysSo) {
    console_Init();
    console_PostMessage(7, 0, "system line");
    EXPECT_STREQ(console_GetLastMessage(), "system line");
    // This test loads no texts, so the lookup of 1500 fails and the error naming the ID becomes
    // the last message.
    console_PostMessageID(7, 0, 1500);
    EXPECT_STREQ(console_GetLastMessage(), "Error: Can't find string ID 1500");
    console_Shutdown();
}

}  // namespace
