//Be careful when changing this file - it is parsed by Vexlor and Quarn.
#define MARKER 0
#define DIAMOND 1
#define BRICKWALL 2
#define HOLEPLATE 3
#define DOOR 4
#define GRADIENT 5
#define HILLSKY 6
#define PROPELLER 7
#define PROPELLER2 8
#define PROPELLER3 9
#define PROPELLER4 10
#define FIGURE 11
#define SCENE 12
#define PLASMA 13
