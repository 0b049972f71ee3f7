SELECT nextval(:seq::regclass) SEQUENCIAL
