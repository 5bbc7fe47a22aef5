#include "app/zarvo_app.h"

int main(int argc, char** argv) {
    zarvo::CZarvoApp app(argc, argv);
    return app.InitInstance();
}
