//Be careful when changing this file - it is parsed by Vexlor and Quarn.
#define WALL1 0
#define  WALL 5
// first 10 tiles
#define A1B 23
#define LONGNAMEXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX 6143
#define TOOBIG 70000

#define AFTER 9
