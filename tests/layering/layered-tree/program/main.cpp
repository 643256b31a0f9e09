/*
 * Declares quadrupled() itself instead of including High.h; exits 0 on 4.
 */
namespace high {
int quadrupled(int value);
}

int main()
{
    return high::quadrupled(1) == 4 ? 0 : 1;
}
