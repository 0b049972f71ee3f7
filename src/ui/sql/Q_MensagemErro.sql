select vorka.pkg_erro_mensagem_erro(:mensagem) mensagem
