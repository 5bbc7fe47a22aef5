#include "app/zarvo_app.h"
#include "monitor/fetch.h"

int main(int argc, char** argv) {
    zarvo::InitialiseCurl();  // before any thread starts
    zarvo::CZarvoApp app(argc, argv);
    return app.InitInstance();
}
