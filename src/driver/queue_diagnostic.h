// twqueuediag's run.
#pragma once

// The whole run, from the registry lookup to the browser; the tool's output
// is its console lines, the report and the browser call.
int RunQueueDiagnostic();
