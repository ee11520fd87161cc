#pragma once

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "platform/rpc/RpcClient.h"
#include "tests/support/ScriptedHost.h"

#include <QtTest>

// Logs MATRIZ in to the real server at `port` for the scripted host and opens the approval
// screen through its entry point, its window active; null when the screen did not open or its
// window never became active.
inline TfrmAprovCardMat *openApprovalScreenOnServer(ScriptedHost &h, int port)
{
    h.serverPort = port;
    h.token = rpc::RpcClient("127.0.0.1", port, rpc::ClientSecurity::plainText()).login("MATRIZ", "senha-matriz").token;
    approval::criaLibCardFilial();
    TfrmAprovCardMat *frm = frmAprovCardMat;
    if (!frm)
        return nullptr;
    frm->activateWindow();
    return QTest::qWaitForWindowActive(frm->window()) ? frm : nullptr;
}
