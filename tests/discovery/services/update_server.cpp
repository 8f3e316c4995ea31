/*
 * Runs a real nginx on three loopback ports for the update tests: https with a certificate from a
 * test CA, plain http, and https with a self-signed certificate, all serving one folder. The
 * constructor first makes the keys, certificates, installers and documents with openssl, then
 * starts nginx, with new ports for each try. What goes wrong is kept as a skip reason, and an
 * empty reason means that the server is ready. The addresses handed to tests are built from the
 * ports of the last start, so they are of use only after the constructor has succeeded.
 */
#include "update_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace updatetest {
namespace {

using namespace std::chrono_literals;
using testsupport::runTool;

// A port the kernel had free a moment ago (nginx binds it by number).
std::uint16_t freePort()
{
    // Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The
    // socket is closed again before nginx starts, so another process can take the port in between;
    // the constructor's repeated starts cover that.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // Still 0 if the bind or the query failed.
    return port;
}

bool openssl(const std::vector<std::string>& args, std::string* why)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = runTool(argv, 30s);
    // The message is written on failure only. In a chain of calls joined by && it is therefore the
    // one from the step that broke.
    if (r.exitCode != 0)
        *why = "openssl " + args[0] + " failed: " + r.err;
    return r.exitCode == 0;
}

}  // namespace

UpdateServer::UpdateServer()
{
    if (!testsupport::toolAvailable("nginx") || !testsupport::toolAvailable("openssl")) {
        skipReason_ = "nginx or openssl is not installed";
        return;
    }
    if (!prepare())
        return;
    // The files are made once, but each start picks new ports, which helps when one was taken
    // meanwhile. After three failures the reason from the last try remains.
    for (int attempt = 0; attempt < 3 && !start(); ++attempt) {
    }
}

UpdateServer::~UpdateServer()
{
    // There is no process if the tools were missing, the files could not be made, or the last
    // start never listened.
    if (nginx_)
        nginx_->stop();
}

bool UpdateServer::prepare()
{
    std::string why;
    const auto f = [this](const std::string& name) { return dir_.file(name); };
    std::filesystem::create_directories(f("www/notjson"));
    std::filesystem::create_directories(f("www/array"));
    std::filesystem::create_directories(f("www/nodriver"));
    std::filesystem::create_directories(f("temp"));
    std::filesystem::create_directories(downloads());
    testsupport::writeFile(f("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                            "extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    // Joins two argument lists. Nested, it puts the shared key options between the openssl command
    // and the options of one certificate.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    caFile_ = f("ca.pem");
    // The order matters: the CA has to exist before it signs the server's request, and a private
    // key before its public half is written. The chain stops at the first failure. The self-signed
    // certificate names the same hosts as the good one, so its missing issuer is what sets it
    // apart. other.key signs nothing; its public half plays the wrong publisher.
    const bool made =
        openssl(with({"req", "-x509"}, with(ec, {"-days", "2", "-subj", "/CN=Lumacast Test CA", "-keyout", f("ca.key"),
                                                 "-out", caFile_, "-addext", "basicConstraints=critical,CA:TRUE",
                                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"})),
                &why) &&
        openssl(with({"req", "-new"}, with(ec, {"-subj", "/CN=localhost", "-keyout", f("server.key"), "-out",
                                                f("server.csr")})),
                &why) &&
        openssl({"x509", "-req", "-in", f("server.csr"), "-CA", caFile_, "-CAkey", f("ca.key"), "-CAcreateserial",
                 "-days", "2", "-extfile", f("server.ext"), "-out", f("server.pem")},
                &why) &&
        openssl(with({"req", "-x509"}, with(ec, {"-days", "2", "-subj", "/CN=localhost", "-keyout", f("self.key"),
                                                 "-out", f("self.pem"), "-addext",
                                                 "subjectAltName=IP:127.0.0.1,DNS:localhost"})),
                &why) &&
        openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", f("sign.key")}, &why) &&
        openssl({"pkey", "-in", f("sign.key"), "-pubout", "-out", f("sign.pub")}, &why) &&
        openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", f("other.key")}, &why) &&
        openssl({"pkey", "-in", f("other.key"), "-pubout", "-out", f("other.pub")}, &why);
    if (!made) {
        skipReason_ = why;
        return false;
    }
    publicKey_ = testsupport::readFile(f("sign.pub"));
    otherPublicKey_ = testsupport::readFile(f("other.pub"));

    // Installers: one signed, one with a byte flipped after signing, one
    // without a signature, and a large one for a slow download.
    std::mt19937 random(20240611);
    installer_.resize(256 * 1024);
    for (char& c : installer_)
        c = static_cast<char>(random());
    testsupport::writeFile(f("www/installer.bin"), installer_);
    // The signature is a separate file, named like the installer with .sig added, and served
    // beside it.
    if (!openssl({"dgst", "-sha256", "-sign", f("sign.key"), "-out", f("www/installer.bin.sig"), f("www/installer.bin")},
                 &why)) {
        skipReason_ = why;
        return false;
    }
    std::string tampered = installer_;
    // Flips the lowest bit of the middle byte, at 131072 of 262144. The size stays the same, so
    // the length gives nothing away.
    tampered[tampered.size() / 2] ^= 0x01;
    testsupport::writeFile(f("www/tampered.bin"), tampered);
    // The real signature goes with the changed file, so the check fails on a mismatch and not on a
    // missing signature. unsigned.bin is the reverse: good bytes, and a 404 for its .sig.
    testsupport::writeFile(f("www/tampered.bin.sig"), testsupport::readFile(f("www/installer.bin.sig")));
    testsupport::writeFile(f("www/unsigned.bin"), installer_);
    testsupport::writeFile(f("www/slow.bin"), std::string(4 << 20, 'x'));

    // The wanted app entry stands behind another product, a string and an empty object, and before
    // a second Lumacast entry with a higher version. A reader that stops early or takes the last
    // match gets a different version.
    testsupport::writeFile(f("www/Velto"), R"({
  "app": [
    {"product": "Other", "winversion": "9.9.9.9", "winurl": "https://example.invalid/other.exe"},
    "not an object",
    {},
    {"product": "Lumacast", "winversion": "2.6.0.1", "winurl": "https://updates.invalid/Lumacast-2.6.0.1.exe"},
    {"product": "Lumacast", "winversion": "9.9.9.9", "winurl": "https://updates.invalid/later.exe"}
  ],
  "driver": [
    {"product": "VirtualDisplayDriver2", "url": "https://updates.invalid/vdd2-old.zip"},
    {"product": "VirtualDisplayDriver3", "url": "https://updates.invalid/vdd3.zip"},
    {"product": "UoIP", "url": "https://updates.invalid/uoip.zip"},
    {"product": "VirtualDisplayDriver2", "url": "https://updates.invalid/vdd2.zip"},
    {"product": "AudioDriver", "url": "https://updates.invalid/audio.zip"}
  ]
})");
    testsupport::writeFile(f("www/nodriver/Velto"),
                           R"({"app": [{"product": "Lumacast", "winversion": "2.6.0.2", "winurl": 42}]})");
    testsupport::writeFile(f("www/notjson/Velto"), "<html><body>Update server is down for maintenance</body></html>");
    testsupport::writeFile(f("www/array/Velto"), R"([{"product": "Lumacast", "winversion": "2.6.0.1"}])");
    return true;
}

bool UpdateServer::start()
{
    httpsPort_ = freePort();
    httpPort_ = freePort();
    selfSignedPort_ = freePort();
    const auto f = [this](const std::string& name) { return dir_.file(name); };
    const std::string https = "https://127.0.0.1:" + std::to_string(httpsPort_);
    std::string redirects;
    // Each /rN leads to the next lower number and /r1 to the installer, so the number in the
    // address is the count of redirections.
    for (int hop = 1; hop <= 6; ++hop)
        redirects += "    location = /r" + std::to_string(hop) + " { return 302 " + https +
                     (hop == 1 ? "/installer.bin" : "/r" + std::to_string(hop - 1)) + "; }\n";
    const std::string temp = f("temp");
    // "daemon off" keeps nginx in the foreground as the process held here, so stopping that one
    // stops the server. The paths for temporary files, the pid and the logs all lie in the test's
    // own folder, away from an nginx installed on the machine. The plain http server has its own
    // access log, which lets plainRequests() tell its traffic from the rest.
    const std::string config =
        "daemon off;\nmaster_process on;\nworker_processes 1;\nuser root;\n"
        "pid " + f("nginx.pid") + ";\nerror_log " + f("error.log") + " info;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  default_type application/octet-stream;\n"
        "  client_body_temp_path " + temp + "/body;\n  proxy_temp_path " + temp + "/proxy;\n"
        "  fastcgi_temp_path " + temp + "/fastcgi;\n  uwsgi_temp_path " + temp + "/uwsgi;\n"
        "  scgi_temp_path " + temp + "/scgi;\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(httpsPort_) + " ssl;\n"
        "    ssl_certificate " + f("server.pem") + ";\n    ssl_certificate_key " + f("server.key") + ";\n"
        "    root " + f("www") + ";\n    access_log " + f("https.log") + ";\n" + redirects +
        "    location = /down { return 302 http://127.0.0.1:" + std::to_string(httpPort_) + "/installer.bin; }\n"
        "    location = /relative { return 302 /installer.bin; }\n"
        "    location = /slow.bin { limit_rate 64k; }\n"
        "  }\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(httpPort_) + ";\n"
        "    root " + f("www") + ";\n    access_log " + f("http.log") + ";\n"
        "  }\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(selfSignedPort_) + " ssl;\n"
        "    ssl_certificate " + f("self.pem") + ";\n    ssl_certificate_key " + f("self.key") + ";\n"
        "    root " + f("www") + ";\n    access_log " + f("self.log") + ";\n"
        "  }\n"
        "}\n";
    testsupport::writeFile(f("nginx.conf"), config);
    testsupport::PeerOptions options;
    options.logPath = f("nginx.out");
    // -e names the error log on the command line too, so that errors from before the configuration
    // is read also go there.
    nginx_ = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{"nginx", "-c", f("nginx.conf"), "-e", f("error.log"), "-p", dir_.path()}, options);
    if (!nginx_->started()) {
        skipReason_ = "nginx could not start: " + nginx_->error();
        return false;
    }
    // A started process does not yet accept connections. All three ports have to answer before a
    // test may use the server.
    const bool up = testsupport::waitForTcpPort(httpsPort_, 10s, nginx_.get()) &&
                    testsupport::waitForTcpPort(httpPort_, 10s, nginx_.get()) &&
                    testsupport::waitForTcpPort(selfSignedPort_, 10s, nginx_.get());
    if (!up) {
        nginx_->stop();
        // Dropped so that the destructor does not stop it a second time and the next try starts
        // from nothing.
        nginx_.reset();
        skipReason_ = "nginx did not listen: " + testsupport::readFile(f("error.log"));
        return false;
    }
    // An earlier try may have left a reason, and the tests skip whenever one is set.
    skipReason_.clear();
    return true;
}

std::string UpdateServer::https(const std::string& path) const
{
    // The path brings its own leading slash. An empty path gives scheme, host and port alone.
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

std::string UpdateServer::http(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string UpdateServer::selfSigned(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(selfSignedPort_) + path;
}

std::string UpdateServer::plainHost() const
{
    return "127.0.0.1:" + std::to_string(httpPort_);
}

std::string UpdateServer::plainRequests() const
{
    // The whole log as text. Tests compare it before and after an action, so its format does not
    // matter.
    return testsupport::readFile(dir_.file("http.log"));
}

void UpdateServer::addFile(const std::string& path, const std::string& content)
{
    // The path is relative to the served folder and may contain subfolders, which are made as
    // needed. nginx reads from disk, so a file can be added while it runs.
    const std::string file = dir_.file("www/" + path);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    testsupport::writeFile(file, content);
}

}  // namespace updatetest
