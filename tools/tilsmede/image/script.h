// The capture script: every capture recorded in capfil.txt, and replayed.
#pragma once

// Re-captures the tiles dapicnum1..dapicnum2 from their recorded lines.
void updatescript(long dapicnum1, long dapicnum2);
