// twqueuediag: why is mail stuck? Counts the messages of the server's
// outbound SMTP queue per destination and delivery state, prints a summary
// and opens an HTML report. Takes no arguments and changes nothing.
#include "driver/queue_diagnostic.h"
#include "platform/platform.h"

int main() {
  platform::PrepareProcess();
  return RunQueueDiagnostic();
}
