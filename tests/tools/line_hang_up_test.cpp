// The port's hang-up query, which the command-line server uses to stop when the target goes.
#include <gtest/gtest.h>

#include "port/port_session.h"
#include "runtime/window_message.h"
#include "serial/serial_port.h"
#include "sim/pty_pair.h"

namespace vorn {
namespace {

TEST(LineHungUp, TellsWhenTheFarSideCloses) {
  platform::MessageLoop loop;
  PostingListener posting;
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  pty.CloseNear();  // only the port holds the near side
  CSerialPort port;
  EXPECT_FALSE(port.LineHungUp());  // closed
  ASSERT_TRUE(port.Open(pty.NearPath(), 115200, 1, "8", "None", "1", 0, posting));
  EXPECT_FALSE(port.LineHungUp());
  pty.CloseFar();
  EXPECT_TRUE(port.LineHungUp());
  port.Close();
  EXPECT_FALSE(port.LineHungUp());
}

}  // namespace
}  // namespace vorn
